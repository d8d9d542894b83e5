// The names of the events the back end sends to the page; the page's event module mirrors them.
#pragma once

namespace bryl::events {

inline constexpr const char* kDbStatusChanged = "db-status-changed";
inline constexpr const char* kPlcStatusChanged = "plc-status-changed";
inline constexpr const char* kKeyenceStatusChanged = "keyence-status-changed";
inline constexpr const char* kShareStatusChanged = "share-status-changed";
inline constexpr const char* kQrScanned = "qr-scanned";
inline constexpr const char* kPlcTrigger = "plc-trigger";

}  // namespace bryl::events
