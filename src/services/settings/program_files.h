// The files the program keeps for itself in the Configuration folder, named in this one place, so
// that a command taking a file name from the page can refuse to read or replace any of them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace bryl {

inline constexpr const char* kDbConfigFileName = "db.json";
inline constexpr const char* kLineKeyFileName = "db.key";
inline constexpr const char* kRowDeletePasswordFile = "row_delete_password.json";
inline constexpr const char* kRecordsPathFile = "records_path.json";
inline constexpr const char* kPlcConfigFile = "plc_config.json";
inline constexpr const char* kKeyenceFile = "keyence_ip.json";
inline constexpr const char* kLimitFile = "limit.json";
inline constexpr const char* kBartenderConfigFile = "bartender_config.json";
inline constexpr const char* kBartenderConfirmationFile = "bartender_confirmed.json";
inline constexpr const char* kWarnCriteriaFile = "scanned_warn_criteria.json";
inline constexpr const char* kWarnSoundFile = "scanned_warn_sound.json";
inline constexpr const char* kMasterDataCacheFile = "tb_mater_data.json";
inline constexpr const char* kBarcodeMatrixCacheFile = "tb_barcode_matrix.json";
inline constexpr const char* kUpdateServerFile = "update_server.json";

inline constexpr std::array<const char*, 14> kProgramFiles = {kDbConfigFileName,
                                                              kLineKeyFileName,
                                                              kRowDeletePasswordFile,
                                                              kRecordsPathFile,
                                                              kPlcConfigFile,
                                                              kKeyenceFile,
                                                              kLimitFile,
                                                              kBartenderConfigFile,
                                                              kBartenderConfirmationFile,
                                                              kWarnCriteriaFile,
                                                              kWarnSoundFile,
                                                              kMasterDataCacheFile,
                                                              kBarcodeMatrixCacheFile,
                                                              kUpdateServerFile};

// The program's file that `name` would open, compared as Windows does (letter case, trailing dots
// and blanks ignored); the lock beside a program file counts as that file's. None for any other
// name.
std::optional<std::string> program_file_named(std::string_view name);

// Refuses `name` when it would open one of the program's files other than `own`, the one file
// of that kind that the caller itself keeps.
Status refuse_program_file(std::string_view name, std::string_view own = {});

}  // namespace bryl
