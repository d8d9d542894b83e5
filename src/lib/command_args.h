// The argument side of the command table: the declared page arguments (key, type, required or
// optional) and their decoding with the shell's exact argument error texts. Knows nothing of the
// shell, so that every folder may use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "lib/answer.h"
#include "lib/call_body.h"
#include "lib/json_record.h"
#include "lib/result.h"
#include "lib/to_answer.h"

namespace bryl {

enum class CommandMode { AtOnce, Task };

// Declares a required page argument decoded as T. The key is kept as a raw pointer, so it must
// outlive the spec, as a string literal does.
template <class T>
struct Arg {
  const char* key;
};
// Declares an argument that decodes to std::optional<T>, which is empty when the key is missing or
// null.
template <class T>
struct OptionalArg {
  const char* key;
};

// What arg_infos reports for each spec: its key, with required set for Arg and cleared for
// OptionalArg.
struct ArgInfo {
  std::string key;
  bool required;
  bool operator==(const ArgInfo&) const = default;
};

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);

namespace command_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads one page argument, or says why it cannot.
template <class T>
std::variant<T, ReadFailure> read_arg(const CallBody& body, std::string_view command,
                                      const char* key, bool optional) {
  // A bytes body fails every argument, whatever its key.
  if (std::holds_alternative<std::vector<std::uint8_t>>(body)) {
    return ReadFailure{invalid_args_text(key, command,
                                         "command " + std::string(command) +
                                             " expected a value for key " + key +
                                             " but the IPC call used a bytes payload")};
  }
  const auto& object = std::get<nlohmann::ordered_json>(body);
  const nlohmann::ordered_json* value = nullptr;
  // A body that is not a JSON object has no keys, so every argument counts as missing.
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) value = &*it;
  }
  if constexpr (IsOptional<T>::value) {
    // Only an OptionalArg passes optional as true, so an Arg<std::optional<X>> still fails on a
    // missing key. For example, OptionalArg<bool>{"startupLog"} with {"startupLog":null} yields an
    // empty optional.
    if (optional && (!value || value->is_null())) return T{};
    if (!value) {
      return ReadFailure{invalid_args_text(
          key, command, "command " + std::string(command) + " missing required key " + key)};
    }
    // The inner type is decoded first and then wrapped; the decoder's text is wrapped again with
    // the key and the command by invalid_args_text.
    auto decoded = read_argument_value<typename T::value_type>(*value);
    if (auto* err = std::get_if<ReadFailure>(&decoded)) {
      return ReadFailure{invalid_args_text(key, command, err->message)};
    }
    return T(std::move(std::get<0>(decoded)));
  } else {
    if (!value) {
      return ReadFailure{invalid_args_text(
          key, command, "command " + std::string(command) + " missing required key " + key)};
    }
    auto decoded = read_argument_value<T>(*value);
    if (auto* err = std::get_if<ReadFailure>(&decoded)) {
      return ReadFailure{invalid_args_text(key, command, err->message)};
    }
    return std::move(std::get<0>(decoded));
  }
}

template <class Spec>
struct SpecTraits;
template <class T>
struct SpecTraits<Arg<T>> {
  using type = T;
  static constexpr bool optional = false;
};
template <class T>
struct SpecTraits<OptionalArg<T>> {
  using type = std::optional<T>;
  static constexpr bool optional = true;
};

// Decodes all arguments in parameter order; the first failure wins.
template <class... Specs>
std::variant<std::tuple<typename SpecTraits<Specs>::type...>, ReadFailure> read_args(
    const CallBody& body, std::string_view command, const Specs&... specs) {
  // Holds the first failure's message; once it is set, later specs skip decoding.
  std::optional<std::string> failure;
  [[maybe_unused]] auto one = [&](const auto& spec) {
    using S = std::remove_cvref_t<decltype(spec)>;
    using T = typename SpecTraits<S>::type;
    // This placeholder needs T to be default-constructible; it is discarded, because the failure
    // wins.
    if (failure) return T{};
    auto r = read_arg<T>(body, command, spec.key, SpecTraits<S>::optional);
    if (auto* err = std::get_if<ReadFailure>(&r)) {
      failure = std::move(err->message);
      return T{};
    }
    return std::move(std::get<0>(r));
  };
  // Braced initialisation evaluates left to right.
  std::tuple<typename SpecTraits<Specs>::type...> values{one(specs)...};
  if (failure) return ReadFailure{*failure};
  return values;
}

template <class R>
CommandAnswer answer_of(Result<R>&& result) {
  // Errors leave as their display text; success values are converted by to_answer.
  if (!result.ok()) return app_error_to_command_error(result.error());
  return CommandAnswer::success(to_answer(result.value()));
}

template <class... Specs>
std::vector<ArgInfo> arg_infos(const Specs&... specs) {
  // For example, Arg<std::string>{"path"} gives {"path", true} and OptionalArg<bool>{"startupLog"}
  // gives {"startupLog", false}.
  return {ArgInfo{specs.key, !SpecTraits<std::remove_cvref_t<decltype(specs)>>::optional}...};
}

}  // namespace command_detail

}  // namespace bryl
