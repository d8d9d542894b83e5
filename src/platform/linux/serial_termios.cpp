/*
 * Turns line settings into termios flags for a raw serial line and, once the port is configured,
 * compares what the driver applied with what was asked. The speed table maps numeric rates to
 * termios speed codes. Any rate not in it, data bits other than 7 or 8, or stop bits other than 1
 * or 2 are refused before any flag is touched.
 */
#include "platform/linux/serial_termios.h"

#include <array>
#include <string>
#include <utility>

namespace bryl::platform {

namespace {

// Only rates listed here are accepted: 9600 maps to B9600, while 14400 finds no entry and is
// refused.
constexpr std::array<std::pair<std::uint32_t, speed_t>, 29> kSpeeds = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {4000000, B4000000},
}};

}  // namespace

Result<termios> serial_termios(const termios& current, const SerialLineSettings& settings) {
  speed_t speed = B0;
  // Scans every entry; each rate appears once in the table, so at most one entry matches.
  for (const auto& [rate, code] : kSpeeds) {
    if (rate == settings.baud_rate) speed = code;
  }
  // B0 would hang the line up instead of setting a speed.
  if (speed == B0) {
    return AppError::message("unsupported baud rate " + std::to_string(settings.baud_rate));
  }
  tcflag_t size = 0;
  switch (settings.data_bits) {
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return AppError::message("unsupported data bits " + std::to_string(settings.data_bits));
  }
  if (settings.stop_bits != 1 && settings.stop_bits != 2) {
    return AppError::message("unsupported stop bits " + std::to_string(settings.stop_bits));
  }

  // Starts from the port's current flags, so bits this code does not name are kept; echo, line-end
  // translation, software and hardware flow control, and break handling are all cleared.
  termios t = current;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  // CLOCAL makes the line ignore modem control signals, so a port without carrier still works;
  // CREAD turns the receiver on.
  t.c_cflag |= CREAD | CLOCAL | size;
  if (settings.parity != SerialParity::None) {
    t.c_cflag |= PARENB;
    if (settings.parity == SerialParity::Odd) t.c_cflag |= PARODD;
    t.c_iflag |= INPCK;
  }
  if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
  // The waits are done with poll, so a read call never blocks on its own.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

Status check_line_took(const termios& wanted, const termios& actual,
                       const SerialLineSettings& settings) {
  // Only the frame shape and the output speed are compared. For example, a requested 8-E-2 that
  // reads back as 8-E-1 differs in CSTOPB and is refused.
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB;
  if ((wanted.c_cflag & kFraming) == (actual.c_cflag & kFraming) &&
      cfgetospeed(&wanted) == cfgetospeed(&actual)) {
    return ok_status();
  }
  const char* parity = settings.parity == SerialParity::Even  ? "even"
                       : settings.parity == SerialParity::Odd ? "odd"
                                                              : "no";
  return AppError::message("the port does not take " + std::to_string(settings.baud_rate) +
                           " bit/s, " + std::to_string(settings.data_bits) + " data bits, " +
                           parity + " parity, " + std::to_string(settings.stop_bits) + " stop bit" +
                           (settings.stop_bits == 1 ? "" : "s"));
}

}  // namespace bryl::platform
