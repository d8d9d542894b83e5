#include "commands/station_shutdown.h"

#include "services/plc/alert_output.h"
#include "services/plc/plc_session.h"
#include "services/plc/trigger_monitor.h"
#include "services/scanner/keyence_listener.h"
#include "shell/app_emitter.h"
#include "state/keyence_listener_state.h"
#include "state/plc_session_state.h"

namespace bryl {

asio::awaitable<void> shut_down_station(shell::App app) {
  Emitter emit = shell::app_emitter(app);
  (void)co_await stop_keyence_listener(app.state<KeyenceListenerState>(), emit);
  auto& plc = app.state<PlcSessionState>();
  plc.generation->fetch_add(1);
  // A siren or a motor stop must not stay on at a closed station.
  (void)switch_off_latched_alert(plc);
  (void)close_plc_connection(plc, emit);
  // No monitor is left in a read of the port while the process ends.
  join_trigger_monitors(plc);
}

void switch_off_alert_before_exit(const shell::App& app) {
  auto& plc = app.state<PlcSessionState>();
  plc.generation->fetch_add(1);
  (void)switch_off_latched_alert(plc);
}

}  // namespace bryl
