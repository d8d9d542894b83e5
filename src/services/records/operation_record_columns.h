// The 51 columns of an operation record, in the order of the record file's header. Columns 1 to
// 49 are also columns of tb_operation_data; "Created_At" and "Flag" live in the files only.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace bryl {

inline constexpr std::array<std::string_view, 51> kOperationRecordColumns = {
    "Part Name",
    "Part Number",
    "Factory Code",
    "Production Order Number",
    "Batch Number",
    "Part Number Revision",
    "Shift",
    "Cover Material Name",
    "Cover Material Code",
    "Stamping Date",
    "Stamping Date Code",
    "Passivation Date",
    "Passivation Date Code",
    "Plotting M/C no.",
    "Plotting M/C no. Code",
    "Plotting Date",
    "Plotting Date Code",
    "Tool no.",
    "Oven Machine no.",
    "Re-Oven Baking",
    "2D Barcode Quantity",
    "Start Serial no.",
    "Last Serial no.",
    "Product Quantity",
    "End Serial no.",
    "FIPG Material Name",
    "FIPG Material Code",
    "Prepare 2D Date",
    "Prepare 2D By",
    "PSA Supplier",
    "PSA Supplier Code",
    "Fiscal WW of FVMI",
    "Aluminum Mill Supplier",
    "Aluminum Mill Supplier Code",
    "Reserved for Supplier",
    "UV Spec",
    "UV Spec Code",
    "UV no.",
    "Input 2D Barcode (Start)",
    "Input 2D Barcode (End)",
    "Oven Time Out Record",
    "Oven Time Out Record By",
    "2D Barcode Reading",
    "EXP_TIME_Last 2DSCAN",
    "EXP_TIME_Last 2DSCAN By",
    "ExposureTime(Minute)_2D",
    "MBB Packing Time Record by Serial",
    "MBB Packing Time Record By",
    "ExposureTime(Minute)_MBB",
    "Created_At",
    "Flag",
};

inline const std::array<std::string_view, 51>& operation_record_columns() {
  return kOperationRecordColumns;
}

// Compared byte for byte.
inline bool is_operation_record_column(std::string_view name) {
  return std::find(kOperationRecordColumns.begin(), kOperationRecordColumns.end(), name) !=
         kOperationRecordColumns.end();
}

}  // namespace bryl
