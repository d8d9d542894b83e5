/*
 * Tests the scanner record readers and writers separately from the files they live in. It covers
 * endpoint and save-request reading in both object and positional forms, the two file forms and
 * how they turn into per-PC entries, and the compact answers sent to the UI.
 */
#include <gtest/gtest.h>

#include "services/scanner/keyence_records.h"

namespace bryl {
namespace {

using nlohmann::ordered_json;

// Returns "read" when the JSON was read as an endpoint, and the failure message otherwise.
std::string endpoint_error(const std::string& json) {
  auto r = read_keyence_endpoint(ordered_json::parse(json));
  auto* f = std::get_if<ReadFailure>(&r);
  return f ? f->message : "read";
}

TEST(KeyenceRecords, EndpointReader) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The reader accepts port 0 and ignores unknown keys such as `note`, so range checks on the port
  // belong to saving, not reading.
  const Case cases[] = {
      {R"({"ip":"192.168.100.10","port":9004,"note":1})", "read"},
      {R"({})", "missing field `ip`"},
      {R"({"ip":"a"})", "missing field `port`"},
      {R"({"ip":"a","port":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"ip":"a","port":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"ip":"a","port":9004.0})", "invalid type: floating point `9004.0`, expected u16"},
      {R"({"ip":"a","port":0})", "read"},
      {R"(["a",9004,1])", "invalid length 3, expected fewer elements in array"},
      {R"(["a"])", "invalid length 1, expected struct KeyenceEndpoint with 2 elements"},
      {"true", "invalid type: boolean `true`, expected struct KeyenceEndpoint"},
  };
  for (const Case& c : cases) EXPECT_EQ(endpoint_error(c.json), c.error) << c.json;
  // The save request reads from the positional form with the IP first and the port second.
  auto request = read_keyence_save_request(ordered_json::parse(R"(["10.0.0.5",9004])"));
  EXPECT_EQ(std::get<KeyenceSaveRequest>(request), (KeyenceSaveRequest{"10.0.0.5", 9004}));
  auto short_request = read_keyence_save_request(ordered_json::parse(R"(["10.0.0.5"])"));
  EXPECT_EQ(std::get<ReadFailure>(short_request).message,
            "invalid length 1, expected struct KeyenceSaveRequest with 2 elements");
}

TEST(KeyenceRecords, FileForms) {
  // The single-endpoint form carries no PC name, so `per_pc_entries` files it under the name it is
  // given.
  auto single = read_keyence_file(R"({"ip":"10.0.0.5","port":9004})");
  auto entries = per_pc_entries(std::get<KeyenceFileRaw>(single), "ST-1");
  EXPECT_EQ(entries.at("ST-1"), (KeyenceEndpoint{"10.0.0.5", 9004}));
  // The entry missing `port` matches neither file form, so the read fails with the
  // untagged-variant message instead of the missing-field message.
  auto damaged = read_keyence_file(R"({"ST-1":{"ip":"a","port":1},"ST-2":{"ip":"b"}})");
  EXPECT_EQ(std::get<ReadFailure>(damaged).message,
            "data did not match any variant of untagged enum KeyenceFileRaw");
  // The map is given ST-B first, but the output puts ST-A first, so entries are written in sorted
  // key order with a two-space indent.
  EXPECT_EQ(write_keyence_file({{"ST-B", {"b", 2}}, {"ST-A", {"a", 1}}}),
            "{\n  \"ST-A\": {\n    \"ip\": \"a\",\n    \"port\": 1\n  },\n  \"ST-B\": {\n    "
            "\"ip\": \"b\",\n    \"port\": 2\n  }\n}");
}

TEST(KeyenceRecords, Answers) {
  // Answers are compact, keep their fields in declaration order, and write an empty interface list
  // as `[]`.
  EXPECT_EQ(write_keyence_config_view({"ST-1", false, "", 9004}),
            "{\"pc_name\":\"ST-1\",\"is_configured\":false,\"ip\":\"\",\"port\":9004}");
  EXPECT_EQ(
      write_keyence_network_status({false, "/etc/netplan/99-keyence-usb.yaml", false, false, {}}),
      "{\"supported\":false,\"netplan_file\":\"/etc/netplan/99-keyence-usb.yaml\","
      "\"netplan_file_exists\":false,\"pkexec_available\":false,\"interfaces\":[]}");
  // Each adapter is written with its name, MAC, USB flag, up flag and IPv4 list, in that order.
  KeyenceNetworkStatus with_adapter{true, "/x", true, true, {{"eth1", "aa:bb", true, false, {}}}};
  EXPECT_EQ(write_keyence_network_status(with_adapter),
            "{\"supported\":true,\"netplan_file\":\"/x\",\"netplan_file_exists\":true,"
            "\"pkexec_available\":true,\"interfaces\":[{\"name\":\"eth1\",\"mac\":\"aa:bb\","
            "\"is_usb\":true,\"is_up\":false,\"ipv4\":[]}]}");
  EXPECT_EQ(write_serial_access_status({false, "", "", true, false, false}),
            "{\"supported\":false,\"user\":\"\",\"group\":\"\",\"active\":true,"
            "\"needs_relogin\":false,\"pkexec_available\":false}");
}

}  // namespace
}  // namespace bryl
