// Conversions between JavaScript values and native form. Every failure is a CallError whose
// reason is one of the fixed sentences below; a value is described only after a conversion
// has failed.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/call_error.h"
#include "binding/napi_table.h"

namespace quillbar::binding {

// The kind of a JavaScript value as messages name it; one member per napi_valuetype, then
// Unknown for any other value.
enum class ValueKind : std::uint8_t {
  Undefined,
  Null,
  Boolean,
  Number,
  String,
  Symbol,
  Object,
  Function,
  External,
  BigInt,
  Unknown,
};

ValueKind value_kind_from(napi_valuetype type) noexcept;
std::string_view value_kind_name(ValueKind kind) noexcept;

// The most bytes of a value's text that a description holds: the JSON text of an object, the
// string form of a number or the name of a function. A longer text is cut at a character
// boundary within this many bytes and ends in ELLIPSIS, so that refusing a huge argument
// costs little and makes a short message. Two or three lines of a terminal are enough to
// recognise a value.
inline constexpr std::size_t DESCRIPTION_LIMIT = 256;
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026, in UTF-8

// The fixed sentences of the boundary's failures.
namespace sentence {
inline constexpr std::string_view CALL_SET_UP = "Failed to initialize the native function call";
inline constexpr std::string_view OPTIONAL =
    "Failed to convert the JavaScript value into an optional value";
inline constexpr std::string_view STRING_RESULT =
    "Failed to convert a native string into a JavaScript string";
inline constexpr std::string_view NUMBER_RESULT =
    "Failed to convert an unsigned 32-bit integer into a JavaScript number";
inline constexpr std::string_view BOOLEAN_RESULT =
    "Failed to convert a boolean into a JavaScript boolean";
inline constexpr std::string_view PROPERTY_LOOKUP = "Failed to read a named property";
}  // namespace sentence

// UTF-8 bytes owned by one call, exactly as long as the JavaScript string's encoding.
class Utf8Text {
 public:
  Utf8Text() = default;
  Utf8Text(std::unique_ptr<char[]> bytes, std::size_t size) noexcept
      : bytes_(std::move(bytes)), size_(size) {}

  std::string_view view() const noexcept { return {bytes_.get(), size_}; }
  // Releases the bytes before the call ends.
  void reset() noexcept {
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// Reads `Count` argument slots; absent arguments come back as `undefined`.
template <std::size_t Count>
Result<std::array<napi_value, Count>> read_call_args(napi_env env, napi_callback_info info) {
  std::array<napi_value, Count> args{};
  std::size_t argc = Count;
  QUILLBAR_TRY(check(napi().get_cb_info(env, info, &argc, args.data(), nullptr, nullptr),
                     sentence::CALL_SET_UP));
  return args;
}

// Reads a JavaScript string as UTF-8; any other value fails with its description.
Result<Utf8Text> read_string_arg(napi_env env, napi_value value);

// Reads an optional unsigned 32-bit number: `undefined` and `null` are absent.
Result<std::optional<std::uint32_t>> read_optional_u32_arg(napi_env env, napi_value value);

// Reads any JavaScript number as Node-API converts it to an unsigned 32-bit integer.
Result<std::uint32_t> read_u32(napi_env env, napi_value value);

// Reads a JavaScript string and checks that its bytes are valid UTF-8.
Result<std::string> read_js_text(napi_env env, napi_value value);

// As read_js_text, but a text longer than `limit` bytes is read only in part and comes back
// cut to at most `limit` bytes, followed by ELLIPSIS.
Result<std::string> read_js_text_prefix(napi_env env, napi_value value, std::size_t limit);

// The description of a value that the string sentences embed.
Result<std::string> describe_js_value(napi_env env, napi_value value, ValueKind kind);

Result<napi_value> js_string_from(napi_env env, std::string_view text);
// As js_string_from for text that is pure ASCII, which the host copies without decoding.
Result<napi_value> js_ascii_string_from(napi_env env, std::string_view ascii_text);
Result<napi_value> js_u32_from(napi_env env, std::uint32_t number);
Result<napi_value> js_bool_from(napi_env env, bool flag);

// Sets `object[name] = value`; a name holding a NUL byte fails before any Node-API call.
Status set_named_field(napi_env env, napi_value object, std::string_view name, napi_value value);

}  // namespace quillbar::binding
