/*
 * Builds I/O errors from std::error_code values and renders each kind's operator text by prefixing
 * the payload with a label for its kind.
 */
#include "lib/app_error.h"

namespace bryl {

AppError AppError::io(const std::error_code& ec) {
  // An errno value: the C library's text, with the code.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    // For example, value 2 gives the C library's text for 2 followed by " (os error 2)".
    return io(std::generic_category().message(ec.value()) + " (os error " +
              std::to_string(ec.value()) + ")");
  }
  return io(ec.message());
}

std::string AppError::display() const {
  switch (kind_) {
    case Kind::DatabaseNotConnected:
      return "Database not connected";
    case Kind::Message:
      return payload_;
    case Kind::Io:
      return "IO error: " + payload_;
    case Kind::Csv:
      return "CSV error: " + payload_;
    case Kind::Json:
      return "JSON error: " + payload_;
    case Kind::Database:
      return "Database error: " + payload_;
    case Kind::Usb:
      return "USB error: " + payload_;
  }
  // Reached only for a value outside the enumerators.
  return payload_;
}

}  // namespace bryl
