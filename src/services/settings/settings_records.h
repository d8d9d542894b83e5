// The JSON forms of the database, records-location, label-printing and share-mount settings
// records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/json_record.h"

namespace bryl {

// Database connection settings; every field must be present in the JSON.
struct DbConnectionDetail {
  std::string server;
  // Stays 0 until a record supplies a port.
  std::uint16_t port = 0;
  std::string user;
  // Encoded under "pass" alongside the other fields of the record.
  std::string pass;
  std::string database;
  bool operator==(const DbConnectionDetail&) const = default;
};

template <>
struct RecordTraits<DbConnectionDetail> {
  using T = DbConnectionDetail;
  static constexpr const char* name = "DbConnectionDetail";
  static constexpr auto fields =
      std::make_tuple(required_field("server", &T::server), required_field("port", &T::port),
                      required_field("user", &T::user), required_field("pass", &T::pass),
                      required_field("database", &T::database));
};

// Both fields are optional, so an empty JSON object loads as these defaults.
struct RecordsPathConfig {
  std::string shared_path;
  // "auto" is also the value normalize_records_mode falls back to.
  std::string mode = "auto";
  bool operator==(const RecordsPathConfig&) const = default;
};

template <>
struct RecordTraits<RecordsPathConfig> {
  using T = RecordsPathConfig;
  static constexpr const char* name = "RecordsPathConfig";
  static constexpr auto fields = std::make_tuple(optional_field("shared_path", &T::shared_path),
                                                 optional_field("mode", &T::mode));
};

struct BartenderConfig {
  std::string bartender_executable;
  std::string folder_label_format;
  bool operator==(const BartenderConfig&) const = default;
};

template <>
struct RecordTraits<BartenderConfig> {
  using T = BartenderConfig;
  static constexpr const char* name = "BartenderConfig";
  // The JSON keys are the labelled names with blanks and capitals, not the member names.
  static constexpr auto fields =
      std::make_tuple(required_field("BarTender Executable", &T::bartender_executable),
                      required_field("Folder Label Format", &T::folder_label_format));
};

// An older layout of the label-printing file: every field optional, plus an output path format.
struct BartenderConfigFileLegacy {
  std::string bartender_executable;
  std::string folder_label_format;
  std::string output_path_format;
};

template <>
struct RecordTraits<BartenderConfigFileLegacy> {
  using T = BartenderConfigFileLegacy;
  static constexpr const char* name = "BartenderConfigFileLegacy";
  static constexpr auto fields =
      std::make_tuple(optional_field("BarTender Executable", &T::bartender_executable),
                      optional_field("Folder Label Format", &T::folder_label_format),
                      optional_field("Output Path Format", &T::output_path_format));
};

// The share form's input. Only url must be present; validate_share_request fills the user and
// domain from the URL where given, and the mount point from the default.
struct MapShareRequest {
  std::string url;
  std::string username;
  std::string password;
  std::string domain;
  // When left empty, validation turns it into kDefaultShareMountPoint.
  std::string mount_point;
};

template <>
struct RecordTraits<MapShareRequest> {
  using T = MapShareRequest;
  static constexpr const char* name = "MapShareRequest";
  static constexpr auto fields = std::make_tuple(
      required_field("url", &T::url), optional_field("username", &T::username),
      optional_field("password", &T::password), optional_field("domain", &T::domain),
      optional_field("mount_point", &T::mount_point));
};

}  // namespace bryl
