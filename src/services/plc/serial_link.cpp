/*
 * Lists, names, opens and talks over the serial ports that the PLC protocols use. open_serial_port
 * checks the line settings from a PlcConfig, normalizes the port name and checks it against the
 * enumerator's list before opening. send_frame drops leftover bytes, then writes and drains. Both
 * reply readers share collect_reply, which appends read chunks until one of three things happens:
 * a protocol-specific completion test passes, the deadline passes, or the reply grows past the
 * protocol's longest reply by more than one read's worth. ControlFrameEnd keeps state between
 * calls, so each reply needs a fresh instance.
 */
#include "services/plc/serial_link.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "lib/text.h"
#include "services/plc/plc_frame_text.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

using Clock = std::chrono::steady_clock;

// A USB port is described by manufacturer and product as far as each is known: both are joined
// with " - ", and one alone stands by itself. The other kinds get fixed labels, and Kind::Other
// falls through to "Serial port".
std::string describe(const platform::SerialPortListing& port) {
  using Kind = platform::SerialPortKind;
  switch (port.kind) {
    case Kind::Usb: {
      const std::string manufacturer = port.manufacturer.value_or("");
      const std::string product = port.product.value_or("");
      if (!manufacturer.empty() && !product.empty()) return manufacturer + " - " + product;
      if (!manufacturer.empty()) return manufacturer;
      if (!product.empty()) return product;
      return "USB serial";
    }
    case Kind::Pci:
      return "PCI serial";
    case Kind::Bluetooth:
      return "Bluetooth serial";
    case Kind::Other:
      break;
  }
  return "Serial port";
}

// These are the characters a name under /dev/ may hold. In normalize_port_name the first other
// character ends the name, so "/dev/ttyUSB0 (adapter)" keeps "/dev/ttyUSB0".
bool is_port_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

// The search resumes after the inserted text, so text inserted by one replacement is never
// searched again. The loop ends for any non-empty `from`.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Counts code points, not bytes: each byte that is not a UTF-8 continuation byte (10xxxxxx) starts
// a character. For example, "CÖM" counts 3 though it is 4 bytes.
std::size_t char_count(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A time-out too large to add to now without overflowing the clock saturates to the clock's latest
// time point. A huge timeout_ms therefore means waiting without end, never a wrapped deadline in
// the past.
Clock::time_point deadline_after(std::uint64_t timeout_ms) {
  const auto now = Clock::now();
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (timeout_ms >= static_cast<std::uint64_t>(room.count())) return Clock::time_point::max();
  return now + std::chrono::milliseconds(timeout_ms);
}

// Most bytes taken by one read call.
constexpr std::size_t kReadChunk = 64;

// `complete` is asked after each read that brought bytes or timed out. An empty read that did not
// time out just sleeps `pause` and tries again. When the deadline passes, whatever has arrived is
// returned, even an empty string.
template <class Complete>
Result<std::string> collect_reply(platform::SerialPort& port, std::uint64_t timeout_ms,
                                  std::chrono::milliseconds pause, std::size_t reserve,
                                  std::size_t longest_reply, Complete complete) {
  const auto deadline = deadline_after(timeout_ms);
  // A complete reply may share its last read call with stray bytes; past those, nothing can
  // belong to a reply of the protocol any more.
  const std::size_t bound = longest_reply + kReadChunk;
  std::string reply;
  reply.reserve(reserve);
  char chunk[kReadChunk];
  // The deadline is tested before each call, so a read ends at most one port time-out and one
  // pause after it.
  while (Clock::now() < deadline) {
    auto read = port.read_some(chunk, sizeof chunk);
    if (!read.ok()) return AppError::message("Serial read failed: " + read.error().payload());
    if (read->count > 0) {
      reply.append(chunk, read->count);
    } else if (!read->timed_out) {
      std::this_thread::sleep_for(pause);
      continue;
    }
    if (complete(reply)) break;
    // The size test comes after the completion test, so a reply that ends within the bound is
    // returned. For example, with longest_reply 40 the read fails only once more than 104 bytes
    // have gathered without an end.
    if (reply.size() > bound) {
      return AppError::message("PLC reply too long: more than " + std::to_string(bound) +
                               " bytes without an end (the longest reply is " +
                               std::to_string(longest_reply) + " bytes)");
    }
  }
  return reply;
}

// The end of an STX frame is looked for only in the bytes that arrived since the last look, so
// a long reply costs time in proportion to its length, not to its square.
class ControlFrameEnd {
 public:
  // An ACK or NAK as the first byte ends the reply at once. Any other non-STX first byte ends it
  // at four bytes. An STX frame ends two characters past its ETX: with the ETX at index 10, 13
  // bytes are needed.
  bool operator()(std::string_view reply) {
    if (reply.empty()) return false;
    if (reply[0] == kAck || reply[0] == kNak) return true;
    if (reply[0] != kStx) return reply.size() >= 4;
    // Once found, the ETX position is kept, and later calls only wait for the two sum characters.
    if (etx_ == std::string_view::npos) {
      etx_ = reply.find(kEtx, searched_);
      searched_ = reply.size();
      if (etx_ == std::string_view::npos) return false;
    }
    return reply.size() >= etx_ + 3;
  }

 private:
  std::size_t searched_ = 1;  // the ETX comes after the STX
  // Index of the ETX once seen; npos until then.
  std::size_t etx_ = std::string_view::npos;
};

}  // namespace

Result<std::vector<SerialPortInfo>> list_serial_ports(const platform::SerialPortEnumerator& ports) {
  auto listed = ports.list();
  if (!listed.ok()) return AppError::message(listed.error().payload());
  std::vector<SerialPortInfo> infos;
  infos.reserve(listed->size());
  // Each listed port keeps its name as given and gets a description from describe.
  for (const auto& port : *listed) infos.push_back({port.name, describe(port)});
  // The stable sort keeps ports with equal names in the enumerator's order.
  std::stable_sort(
      infos.begin(), infos.end(),
      [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.name < b.name; });
  return infos;
}

// Cuts a display text down to the port name. "COM3 (USB Serial)" gives "COM3", and "name (x)" is
// tried again as "name ". "/dtty/" is rewritten to "/dev/" first.
std::string normalize_port_name(std::string_view text) {
  const std::string name = replace_all(trim_unicode(text), "/dtty/", "/dev/");
  if (name.empty()) return name;
  if (name.starts_with("/dev/")) {
    const std::string_view rest = std::string_view(name).substr(5);
    const auto run = static_cast<std::size_t>(
        std::find_if_not(rest.begin(), rest.end(), is_port_name_char) - rest.begin());
    // A "/dev/" with no name characters after it falls through to the checks below.
    if (run > 0) return "/dev/" + std::string(rest.substr(0, run));
  }
  // The prefix is the text before the first space or parenthesis, or the whole name when there is
  // neither.
  const std::string prefix = name.substr(0, name.find_first_of(" ("));
  // At least three characters means at least three bytes, so the index tests are in range. The
  // match ignores case, so "com7 (x)" keeps "com7".
  if (char_count(prefix) >= 3) {
    const bool com = (prefix[0] == 'C' || prefix[0] == 'c') &&
                     (prefix[1] == 'O' || prefix[1] == 'o') &&
                     (prefix[2] == 'M' || prefix[2] == 'm');
    if (com) return prefix;
  }
  // Recursion ends because the text before the parenthesis is strictly shorter than the name.
  if (const auto paren = name.find('('); paren != std::string::npos) {
    const std::string before = name.substr(0, paren);
    if (!trim_unicode(before).empty()) return normalize_port_name(before);
  }
  return name;
}

bool port_is_present(std::string_view name, const platform::SerialPortEnumerator& ports) {
  const std::string wanted = normalize_port_name(name);
  if (wanted.empty()) return false;
  auto listed = ports.list();
  if (!listed.ok()) {
    write_log("PLC port list failed: " + listed.error().payload());
    return false;
  }
  // Names are compared byte for byte after normalizing only the wanted one, so a case difference
  // counts as absent.
  return std::any_of(listed->begin(), listed->end(),
                     [&](const platform::SerialPortListing& port) { return port.name == wanted; });
}

Result<std::unique_ptr<platform::SerialPort>> open_serial_port(
    const PlcConfig& config, const platform::SerialPortEnumerator& ports) {
  if (config.data_bits != 7 && config.data_bits != 8) {
    return AppError::message("Unsupported data bits");
  }
  platform::SerialParity parity = platform::SerialParity::None;
  if (config.parity == PlcParity::Even) parity = platform::SerialParity::Even;
  if (config.parity == PlcParity::Odd) parity = platform::SerialParity::Odd;
  if (config.stop_bits != 1 && config.stop_bits != 2) {
    return AppError::message("Unsupported stop bits");
  }
  const std::string name = normalize_port_name(config.port_name);
  if (name.empty()) return AppError::message("COM port is required");
  // The presence check lists the ports again, so a missing adapter gets its own message before any
  // open is tried.
  if (!port_is_present(name, ports)) {
    return AppError::message("Serial port " + name +
                             " is not connected. Plug in the USB adapter, confirm it appears in "
                             "Settings \u2192 PLC, then Save.");
  }
  platform::SerialLineSettings settings;
  settings.baud_rate = config.baud_rate;
  settings.data_bits = config.data_bits;
  settings.parity = parity;
  settings.stop_bits = config.stop_bits;
  // No single read call waits longer than kSerialReadTimeout, which lets collect_reply test its
  // deadline between reads.
  settings.read_timeout = kSerialReadTimeout;
  auto port = platform::open_serial_device(name, settings);
  if (!port.ok()) {
    return AppError::message("Failed to open " + name + ": " + port.error().payload() +
                             ". Ensure the port is free and the adapter is connected (on Linux, "
                             "add your user to the dialout group).");
  }
  return std::move(port).value();
}

Status send_frame(platform::SerialPort& port, std::string_view bytes) {
  (void)port.discard_buffers();
  if (auto written = port.write_all(bytes); !written.ok()) {
    return AppError::message("Serial write failed: " + written.error().payload());
  }
  // Drain returns only once the frame has left, so a reply read next cannot be the frame still
  // going out.
  if (auto drained = port.drain(); !drained.ok()) {
    return AppError::message("Serial flush failed: " + drained.error().payload());
  }
  return ok_status();
}

Result<std::string> read_plc_response(platform::SerialPort& port, std::uint64_t timeout_ms,
                                      std::size_t longest_reply) {
  // Pauses 10 ms between empty reads and reserves 128 bytes up front.
  return collect_reply(port, timeout_ms, std::chrono::milliseconds(10), 128, longest_reply,
                       ControlFrameEnd{});
}

Result<std::string> read_modbus_response(platform::SerialPort& port, std::uint64_t timeout_ms,
                                         std::size_t expected_length, std::size_t longest_reply) {
  return collect_reply(port, timeout_ms, std::chrono::milliseconds(5), 16, longest_reply,
                       [expected_length](std::string_view reply) {
                         if (reply.size() >= expected_length) return true;
                         // The Modbus exception form: the function code with its high bit set, as
                         // 0x83 for 0x03, makes five bytes a complete reply.
                         return reply.size() >= 5 && (static_cast<unsigned char>(reply[1]) & 0x80);
                       });
}

}  // namespace bryl
