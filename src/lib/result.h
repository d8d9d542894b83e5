// Result<T>: a value or an AppError. Services return it instead of throwing.
#pragma once

#include <utility>
#include <variant>

#include "lib/app_error.h"

namespace bryl {

// The value of a command or service that has nothing to give back (answered as null).
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const AppError& error() const& { return std::get<1>(data_); }
  AppError&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, AppError> data_;
};

using Status = Result<Unit>;

inline Status ok_status() {
  return Unit{};
}

}  // namespace bryl

// Propagates the error of a Result-returning expression; otherwise yields its value.
#define BRYL_TRY(var, expr)                 \
  auto var##_result = (expr);               \
  if (!var##_result.ok()) {                 \
    return std::move(var##_result).error(); \
  }                                         \
  auto var = std::move(var##_result).value()

#define BRYL_TRY_STATUS(expr)                 \
  do {                                        \
    auto bryl_status_ = (expr);               \
    if (!bryl_status_.ok()) {                 \
      return std::move(bryl_status_).error(); \
    }                                         \
  } while (0)
