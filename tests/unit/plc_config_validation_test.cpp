/*
 * Checks validate_plc_config against a table of changes to one valid setting; each row gives the
 * exact error text expected, or none. Rules run in a fixed order and only the first failure is
 * reported, as the rows that break two rules at once show: port before baud, data bits before stop
 * bits, trigger before alert, message wait before timeout. Every row also checks that validation
 * leaves the record it is given unchanged.
 */
#include <gtest/gtest.h>

#include <functional>

#include "services/plc/plc_config_validation.h"

namespace bryl {
namespace {

// Fields not set here keep PlcConfig's defaults; the result passes every rule, as the first row
// shows.
PlcConfig valid_config() {
  PlcConfig c;
  c.port_name = "COM3";
  c.baud_rate = 9600;
  c.data_bits = 7;
  c.parity = PlcParity::Even;
  c.stop_bits = 1;
  c.timeout_ms = 1500;
  return c;
}

TEST(ValidatePlcConfig, RulesInOrder) {
  using P = PlcProtocol;
  using B = PlcBrand;
  // change edits a fresh copy of valid_config(); error holds the whole expected message.
  struct Row {
    const char* what;
    std::function<void(PlcConfig&)> change;
    const char* error;  // nullptr: accepted
  } rows[] = {
      {"as given", [](PlcConfig&) {}, nullptr},
      {"port blank", [](PlcConfig& c) { c.port_name = "  "; }, "COM port is required"},
      {"port empty and baud 0 together",
       [](PlcConfig& c) {
         c.port_name = "";
         c.baud_rate = 0;
       },
       "COM port is required"},
      {"port (COM5) kept as text", [](PlcConfig& c) { c.port_name = "(COM5)"; }, nullptr},
      {"baud 0", [](PlcConfig& c) { c.baud_rate = 0; }, "Baud rate must be greater than 0"},
      {"data bits 6", [](PlcConfig& c) { c.data_bits = 6; }, "Data bits must be 7 or 8"},
      {"data bits 9 and stop bits 0",
       [](PlcConfig& c) {
         c.data_bits = 9;
         c.stop_bits = 0;
       },
       "Data bits must be 7 or 8"},
      {"stop bits 3", [](PlcConfig& c) { c.stop_bits = 3; }, "Stop bits must be 1 or 2"},
      {"station 15 on the computer link",
       [](PlcConfig& c) {
         // Station numbers 0-15 are allowed on the programming port and the computer link; on
         // Modbus RTU, 16 is accepted.
         c.protocol = P::ComputerLink;
         c.station_number = 15;
       },
       nullptr},
      {"station 16 on the computer link",
       [](PlcConfig& c) {
         c.protocol = P::ComputerLink;
         c.station_number = 16;
       },
       "Station number must be 0-15 (0x00-0x0F)"},
      {"station 16 on the programming port", [](PlcConfig& c) { c.station_number = 16; },
       "Station number must be 0-15 (0x00-0x0F)"},
      {"station 16 on Modbus RTU",
       [](PlcConfig& c) {
         c.protocol = P::ModbusRtu;
         c.station_number = 16;
       },
       nullptr},
      {"station 247 for XINJE",
       [](PlcConfig& c) {
         // With the XinjeMitsubishi brand, station numbers up to 247 pass even on the programming
         // port, and 248 gets the Modbus message.
         c.brand = B::XinjeMitsubishi;
         c.station_number = 247;
       },
       nullptr},
      {"station 248 for XINJE on the programming port",
       [](PlcConfig& c) {
         c.brand = B::XinjeMitsubishi;
         c.station_number = 248;
       },
       "Modbus station number must be 0-247 (0 uses station 1)"},
      {"trigger blank",
       [](PlcConfig& c) {
         c.use_trigger_check = true;
         c.trigger_input = " ";
       },
       "Trigger input is required when 0500 PLC trigger check is enabled (e.g. X7)."},
      {"trigger X7 with blanks",
       [](PlcConfig& c) {
         c.use_trigger_check = true;
         c.trigger_input = " X7 ";
       },
       nullptr},
      {"trigger x7",
       [](PlcConfig& c) {
         // The trigger input is trimmed but not upper-cased, so x7 fails. It must be an X input
         // valid for the brand: X10 fails on the default brand but passes on the other, while X8
         // fails on the other.
         c.use_trigger_check = true;
         c.trigger_input = "x7";
       },
       "Trigger input 'x7' is not valid for brand FX2N-14MR."},
      {"trigger X10 on FX2N",
       [](PlcConfig& c) {
         c.use_trigger_check = true;
         c.trigger_input = "X10";
       },
       "Trigger input 'X10' is not valid for brand FX2N-14MR."},
      {"trigger X10 on XINJE",
       [](PlcConfig& c) {
         c.brand = B::XinjeMitsubishi;
         c.use_trigger_check = true;
         c.trigger_input = "X10";
       },
       nullptr},
      {"trigger X8 on XINJE",
       [](PlcConfig& c) {
         c.brand = B::XinjeMitsubishi;
         c.use_trigger_check = true;
         c.trigger_input = " X8";
       },
       "Trigger input 'X8' is not valid for brand XINJE (Mitsubishi)."},
      {"trigger Y0 is no input",
       [](PlcConfig& c) {
         c.use_trigger_check = true;
         c.trigger_input = "Y0";
       },
       "Trigger input 'Y0' is not valid for brand FX2N-14MR."},
      {"trigger not examined when off", [](PlcConfig& c) { c.trigger_input = "nonsense"; },
       nullptr},
      {"alert blank",
       [](PlcConfig& c) {
         c.use_alert_io = true;
         c.alert_io = "";
       },
       "Alert I/O is required when PLC alert sound/motor is enabled (e.g. X4)."},
      {"alert y5 in lower case",
       [](PlcConfig& c) {
         // The alert I/O is trimmed and upper-cased before checking, so y5 passes and the error
         // shows Y6. It may be an input such as X4 or an output.
         c.use_alert_io = true;
         c.alert_io = " y5 ";
       },
       nullptr},
      {"alert X4, an input",
       [](PlcConfig& c) {
         c.use_alert_io = true;
         c.alert_io = "X4";
       },
       nullptr},
      {"alert y6",
       [](PlcConfig& c) {
         c.use_alert_io = true;
         c.alert_io = "y6";
       },
       "Alert I/O 'Y6' is not valid for brand FX2N-14MR."},
      {"alert not examined when off", [](PlcConfig& c) { c.alert_io = "Z9"; }, nullptr},
      {"bad trigger before bad alert",
       [](PlcConfig& c) {
         c.use_trigger_check = true;
         c.trigger_input = "X9";
         c.use_alert_io = true;
         c.alert_io = "Y9";
       },
       "Trigger input 'X9' is not valid for brand FX2N-14MR."},
      {"message wait 16 and timeout 0",
       [](PlcConfig& c) {
         // The message wait is checked before the timeout, so the zero timeout goes unreported.
         c.message_wait = 16;
         c.timeout_ms = 0;
       },
       "Message wait must be 0-15 (0-150 ms)"},
      {"timeout 0", [](PlcConfig& c) { c.timeout_ms = 0; }, "Timeout must be greater than 0"},
      {"any parity, any labels",
       [](PlcConfig& c) {
         // Parity and io labels are not checked by validation.
         c.parity = PlcParity::Odd;
         c.io_labels = {{"X99", ""}};
       },
       nullptr},
  };
  for (const auto& row : rows) {
    PlcConfig c = valid_config();
    row.change(c);
    // before is taken after the change, so the comparison sees only what validation itself does.
    const PlcConfig before = c;
    auto status = validate_plc_config(c);
    if (row.error) {
      ASSERT_FALSE(status.ok()) << row.what;
      EXPECT_EQ(status.error(), AppError::message(row.error)) << row.what;
    } else {
      EXPECT_TRUE(status.ok()) << row.what << ": " << status.error().display();
    }
    EXPECT_EQ(c, before) << "validation leaves the record as it was";
  }
}

}  // namespace
}  // namespace bryl
