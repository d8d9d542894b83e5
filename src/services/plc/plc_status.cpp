#include "services/plc/plc_status.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "lib/event_names.h"
#include "platform/serial_probe.h"
#include "runtime/blocking.h"
#include "services/plc/plc_config_file.h"
#include "services/plc/plc_connection_test.h"
#include "services/plc/serial_link.h"
#include "services/plc/trigger_session.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

void set_online(PlcSessionState& state, const Emitter& emit, bool online) {
  if (state.online->exchange(online) != online) emit(events::kPlcStatusChanged, online);
}

bool probe_answers(const PlcConfig& config, const PlcSessionState& state) {
  auto tested = plc_connection_test(config, state.port_access());
  if (!tested.ok()) {
    write_log("PLC probe failed: " + tested.error().display());
    return false;
  }
  return tested->success;
}

}  // namespace

Result<bool> refresh_plc_status(PlcSessionState& state, const Emitter& emit, bool probe) {
  const bool before = state.online->load();
  if (!plc_is_configured()) {
    set_online(state, emit, false);
    if (before) write_log("PLC status -> offline (not configured)");
    return false;
  }
  BRYL_TRY(config, plc_config_for_this_pc());
  config.port_name = normalize_port_name(config.port_name);
  const std::string& port = config.port_name;
  const bool present = port_is_present(port, *state.ports);
  const bool session_open = trigger_session_is_open(state);
  if (!present && !session_open && state.holds->is_held(port)) return before;
  if (!present) {
    if (session_open) close_trigger_session(state);
    set_online(state, emit, false);
    if (before) write_log("PLC status -> offline (" + port + " not present)");
    return false;
  }
  if (session_open) {
    set_online(state, emit, true);
    return true;
  }
  // A command reading the I/O or testing holds the port: opening it here would be refused (or
  // steal it) and make the chip flicker.
  if (state.holds->is_held(port)) return before;
  // The plain open takes no lock on the port, so a command opening it meanwhile still gets it.
  const bool online = probe ? probe_answers(config, state) : platform::serial_port_opens(port);
  set_online(state, emit, online);
  if (online != before) {
    write_log(std::string("PLC status -> ") + (online ? "online" : "offline") + " (" + port + ")");
  }
  return online;
}

asio::awaitable<void> plc_status_task(asio::thread_pool& pool, PlcSessionState& state, Emitter emit,
                                      std::chrono::steady_clock::duration period) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    // Reads settings and opens a device: blocking work for the pool.
    (void)co_await run_blocking(pool, [&] { return refresh_plc_status(state, emit, false); });
    asio::steady_timer pause(ex, period);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace bryl
