// Precompiled: Asio's coroutine headers cost seconds per file otherwise.
#pragma once

#include <asio.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>
