/*
 * Renders an errno value as the payload text of an AppError I/O error.
 */
#include "platform/os_error_text.h"

#include <system_error>

#include "lib/app_error.h"

namespace bryl {

std::string os_error_text(int errno_value) {
  return AppError::io(std::error_code(errno_value, std::generic_category())).payload();
}

}  // namespace bryl
