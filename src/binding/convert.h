// Conversions between JavaScript values and native form. Every failure is a CallError whose
// reason is one of the sentences of sentences.h; a value is described only after a conversion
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
#include "binding/sentences.h"

namespace quillbar::binding {

// The kinds of JavaScript values as messages name them: one per napi_valuetype in its order,
// then Unknown for any other value.
#define QUILLBAR_VALUE_KINDS(X) \
  X(Undefined)                  \
  X(Null)                       \
  X(Boolean)                    \
  X(Number)                     \
  X(String)                     \
  X(Symbol)                     \
  X(Object)                     \
  X(Function)                   \
  X(External)                   \
  X(BigInt)                     \
  X(Unknown)

enum class ValueKind : std::uint8_t {
#define QUILLBAR_VALUE_KIND_MEMBER(member) member,
  QUILLBAR_VALUE_KINDS(QUILLBAR_VALUE_KIND_MEMBER)
#undef QUILLBAR_VALUE_KIND_MEMBER
};

static_assert(static_cast<int>(ValueKind::BigInt) == napi_bigint);

// The kind of a value of Node-API type `type`.
ValueKind value_kind_from(napi_valuetype type) noexcept;
// The kind's name as messages print it, for example "Number".
std::string_view value_kind_name(ValueKind kind) noexcept;

// The most bytes of a value's text that a description holds: the JSON text of an object, the
// string form of a number or the name of a function. A longer text is cut at a character
// boundary within this many bytes and ends in ELLIPSIS, so that refusing a huge argument
// costs little and makes a short message. Two or three lines of a terminal are enough to
// recognise a value.
inline constexpr std::size_t DESCRIPTION_LIMIT = 256;
inline constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026, in UTF-8
// An object with more own enumerable keys than this is described by its key count: listing
// them costs more than a description is worth, while each key of a smaller one is read once.
// Any limit keeps the work bounded; this one keeps it within the description's own scale.
inline constexpr std::size_t KEY_LIMIT = 256;
// A BigInt of more 64-bit words than this is described by its bit length: its decimal form
// would not fit the description limit (13 words hold 832 bits, at most 251 decimal digits), and
// making that form takes time that grows faster than its length.
inline constexpr std::size_t BIGINT_WORD_LIMIT = 13;
// What the description of an object starts with, before its JSON text.
inline constexpr std::string_view OBJECT_PREFIX = "Object ";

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

// Whether `first` and `second` are known to be one and the same string: true only when the host
// compared them as strictly equal and `first` is a string. A failed call answers false, so the
// caller reads both strings as it otherwise would. No string is copied.
bool same_js_string(napi_env env, napi_value first, napi_value second);

// Reads an optional unsigned 32-bit number: `undefined` and `null` are absent.
Result<std::optional<std::uint32_t>> read_optional_u32_arg(napi_env env, napi_value value);

// Reads any JavaScript number as Node-API converts it to an unsigned 32-bit integer.
Result<std::uint32_t> read_u32(napi_env env, napi_value value);

// Takes the pending JavaScript exception and wraps it, the value itself kept by reference;
// its string form becomes the reason.
CallError error_from_exception(napi_env env);

// Reads a JavaScript string and checks that its bytes are valid UTF-8.
Result<std::string> read_js_text(napi_env env, napi_value value);

// As read_js_text, but a text longer than `limit` bytes is read only in part and comes back
// cut to at most `limit` bytes, followed by ELLIPSIS.
Result<std::string> read_js_text_prefix(napi_env env, napi_value value, std::size_t limit);

// The description of a value that the string sentences embed.
Result<std::string> describe_js_value(napi_env env, napi_value value, ValueKind kind);

// The JavaScript string of UTF-8 `text`; the host replaces invalid sequences with U+FFFD.
// Pure ASCII text, the usual case for paths and diff texts, is copied without the host's
// UTF-8 decoding; the test costs one pass over the text, far less than decoding.
Result<napi_value> js_string_from(napi_env env, std::string_view text);
// The JavaScript number of `number`.
Result<napi_value> js_u32_from(napi_env env, std::uint32_t number);
// The JavaScript boolean of `flag`.
Result<napi_value> js_bool_from(napi_env env, bool flag);

// Sets `object[name] = value`; a name holding a NUL byte fails before any Node-API call.
Status set_named_field(napi_env env, napi_value object, std::string_view name, napi_value value);

}  // namespace quillbar::binding
