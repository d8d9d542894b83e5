// The scan page's ties to the back end while it is open: settings and their change events, the
// code reader's lines, and the PLC trigger counting while a batch is loaded.
import { useEffect } from "react";
import { plc, scanner } from "../../commands";
import { listen } from "../../shell/event";
import {
  PLC_CONFIG_CHANGED,
  PLC_TRIGGER,
  QR_SCANNED,
  SCAN_LIMIT_CHANGED,
  SCANNED_WARN_CRITERIA_CHANGED,
  SCANNED_WARN_SOUND_CHANGED,
} from "../../shell/events";
import type { ScanController } from "./scanController";
import { plcTriggerCommands } from "./scanCommands";
import { readTriggerSettings } from "./triggerCheck";

// Ends the listener when the page closes, also when it closes before the listener is in place.
function listenUntil(event: string, handler: (payload: unknown) => void, onListening?: () => void): () => void {
  let alive = true;
  let stop: (() => void) | null = null;
  listen(event, (e) => handler(e.payload))
    .then((unlisten) => {
      if (!alive) return unlisten();
      stop = unlisten;
      onListening?.();
    })
    .catch(() => {});
  return () => {
    alive = false;
    stop?.();
  };
}

export function useScanPageLinks(controller: ScanController, counting: boolean, triggerInput: string, loadedRows: number): void {
  useEffect(() => {
    let open = true;
    const readTrigger = () =>
      void readTriggerSettings(plcTriggerCommands).then((settings) => open && controller.setTriggerSettings(settings));
    void controller.readWarnSettings();
    void controller.readLimits();
    readTrigger();
    scanner
      .isKeyenceConfigured()
      .then((configured) => (configured && open ? scanner.restartKeyenceScannerListener() : null))
      .catch(() => {});
    const stops = [
      listenUntil(QR_SCANNED, (payload) => controller.network(payload)),
      listenUntil(SCANNED_WARN_CRITERIA_CHANGED, () => void controller.readWarnSettings()),
      listenUntil(SCANNED_WARN_SOUND_CHANGED, () => void controller.readWarnSettings()),
      listenUntil(SCAN_LIMIT_CHANGED, () => void controller.readLimits()),
      listenUntil(PLC_CONFIG_CHANGED, readTrigger),
    ];
    return () => {
      open = false;
      for (const stop of stops) stop();
      controller.close();
      scanner.stopKeyenceScannerListener().catch(() => {});
      plc.stopPlcConnection().catch(() => {});
    };
  }, [controller]);

  useEffect(() => {
    if (!counting) return;
    const stop = listenUntil(
      PLC_TRIGGER,
      () => controller.trigger.addTrigger(),
      () => void plc.startPlcTriggerMonitor().catch(() => {}),
    );
    return () => {
      stop();
      plc
        .stopPlcTriggerMonitor()
        .catch(() => {})
        .finally(() => plc.stopPlcConnection().catch(() => {}));
    };
  }, [controller, counting, triggerInput, loadedRows]);
}
