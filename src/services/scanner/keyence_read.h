// One-shot reads of the code reader over a short connection of their own: the read test, which
// switches the reader on and off around one read, and the station's plain one-shot read.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "lib/result.h"

namespace bryl {

struct ReaderReadTiming {
  std::chrono::steady_clock::duration connect_limit = std::chrono::seconds(3);
  std::chrono::steady_clock::duration read_limit = std::chrono::seconds(5);
};

// Sends "LON\r", reads once, always sends "LOFF\r" after a read; answers the text trimmed of
// white space and then of NULs at both ends, or "" when nothing came.
asio::awaitable<Result<std::string>> keyence_read_test(std::string ip, std::uint16_t port,
                                                       ReaderReadTiming timing = {});

// This PC's stored reader: "LON\r" and one read, answered as received.
asio::awaitable<Result<std::string>> read_sr1000_once(ReaderReadTiming timing = {});

}  // namespace bryl
