// The names of the events between the page and the back end, the same list as the back end's
// header of event names: a name changes on both sides at once, and nowhere else.
export const DB_STATUS_CHANGED = "db-status-changed";
export const SHARE_STATUS_CHANGED = "share-status-changed";
export const KEYENCE_STATUS_CHANGED = "keyence-status-changed";
export const PLC_STATUS_CHANGED = "plc-status-changed";
export const QR_SCANNED = "qr-scanned";
export const PLC_TRIGGER = "plc-trigger";
export const SCANNED_WARN_CRITERIA_CHANGED = "scanned-warn-criteria-changed";
export const SCANNED_WARN_SOUND_CHANGED = "scanned-warn-sound-changed";
export const SCAN_LIMIT_CHANGED = "scan-limit-changed";
export const PLC_CONFIG_CHANGED = "plc-config-changed";
