// The termios flags of a serial line, built apart from the open so that they can be checked.
#pragma once

#include <termios.h>

#include "lib/result.h"
#include "platform/serial_port.h"

namespace bryl::platform {

// `current` with the line settings applied: raw bytes, no flow control, reads that return at
// once. Settings the line cannot take are refused with a text naming them.
Result<termios> serial_termios(const termios& current, const SerialLineSettings& settings);

// A driver may apply part of a change and still report success, so the line is read back:
// an error names the settings the line did not take.
Status check_line_took(const termios& wanted, const termios& actual,
                       const SerialLineSettings& settings);

}  // namespace bryl::platform
