// AppError: the one error of every command and service; its display text is what the operator
// reads.
#pragma once

#include <string>
#include <system_error>

namespace bryl {

class AppError {
 public:
  enum class Kind { DatabaseNotConnected, Message, Io, Csv, Json, Database, Usb };

  static AppError database_not_connected() { return AppError(Kind::DatabaseNotConnected, {}); }
  static AppError message(std::string text) { return AppError(Kind::Message, std::move(text)); }
  static AppError io(std::string text) { return AppError(Kind::Io, std::move(text)); }
  static AppError io(const std::error_code& ec);
  static AppError csv(std::string text) { return AppError(Kind::Csv, std::move(text)); }
  static AppError json(std::string text) { return AppError(Kind::Json, std::move(text)); }
  static AppError database(std::string text) { return AppError(Kind::Database, std::move(text)); }
  static AppError usb(std::string text) { return AppError(Kind::Usb, std::move(text)); }

  Kind kind() const { return kind_; }
  // The wrapped library or system text, or the message itself.
  const std::string& payload() const { return payload_; }
  std::string display() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::string payload_;
};

}  // namespace bryl
