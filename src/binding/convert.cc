// Conversions of the JavaScript boundary. Every out-value is read only after its call
// returned napi_ok; descriptions of values are built only on the failure paths.
#include "binding/convert.h"

#include <array>

#include "binding/utf8_check.h"

namespace quillbar::binding {
namespace {

constexpr std::array<std::string_view, 11> kind_names = {
    "Undefined", "Null",     "Boolean",  "Number", "String",  "Symbol",
    "Object",    "Function", "External", "BigInt", "Unknown",
};

std::string string_sentence(std::string_view description) {
  return "Failed to convert JavaScript value `" + std::string(description) + "` into a string";
}

std::string string_reread_sentence(std::string_view description) {
  return "Failed to re-read JavaScript value `" + std::string(description) + "` as a string";
}

std::string number_sentence(ValueKind kind) {
  return "Failed to convert a value of kind " + std::string(value_kind_name(kind)) +
         " into an unsigned 32-bit integer";
}

Result<ValueKind> kind_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  QUILLBAR_TRY(check(napi().typeof_(env, value, &type)));
  return value_kind_from(type);
}

// The error of a failed string read with status `status`, naming the value.
CallError string_read_error(napi_env env, napi_value value, napi_status status,
                            std::string (*make_sentence)(std::string_view)) {
  auto kind = kind_of(env, value);
  if (!kind.ok()) return std::move(kind).error();
  auto description = describe_js_value(env, value, kind.value());
  if (!description.ok()) return std::move(description).error();
  return CallError(status, make_sentence(description.value()));
}

// "{kind} {text} ": the value's string form between the kind's name and a trailing space.
Result<std::string> describe_primitive(napi_env env, napi_value value, ValueKind kind) {
  napi_value text = nullptr;
  QUILLBAR_TRY(check(napi().coerce_to_string(env, value, &text)));
  QUILLBAR_ASSIGN(std::string string_form, read_js_text(env, text));
  return std::string(value_kind_name(kind)) + " " + string_form + " ";
}

// A failed call that may have run JavaScript: its exception, or its status alone.
CallError call_failure(napi_env env, napi_status status) {
  if (status == napi_pending_exception) return error_from_exception(env);
  return CallError(status, std::string());
}

// "Object {json}", with the text that the global JSON.stringify returns for the value.
Result<std::string> describe_object(napi_env env, napi_value value) {
  napi_value global = nullptr;
  QUILLBAR_TRY(check(napi().get_global(env, &global), "Get global object from Env failed"));
  napi_value json = nullptr;
  QUILLBAR_TRY(
      check(napi().get_named_property(env, global, "JSON", &json), sentence::PROPERTY_LOOKUP));
  napi_value stringify = nullptr;
  QUILLBAR_TRY(check(napi().get_named_property(env, json, "stringify", &stringify),
                     sentence::PROPERTY_LOOKUP));
  napi_value receiver = nullptr;
  if (napi().get_undefined(env, &receiver) != napi_ok)
    return CallError(CallStatus::GenericFailure, "Get raw this failed");
  napi_value text = nullptr;
  napi_status called = napi().call_function(env, receiver, stringify, 1, &value, &text);
  if (called != napi_ok) return call_failure(env, called);
  QUILLBAR_ASSIGN(std::string json_text, read_js_text(env, text));
  return "Object " + json_text;
}

// "function {name}(..) ", with "anonymous" for a function whose name is empty.
Result<std::string> describe_function(napi_env env, napi_value value) {
  napi_value name = nullptr;
  napi_status got = napi().get_named_property(env, value, "name", &name);
  if (got != napi_ok) return call_failure(env, got);
  QUILLBAR_ASSIGN(std::string name_text, read_js_text(env, name));
  if (name_text.empty()) name_text = "anonymous";
  return "function " + name_text + "(..) ";
}

}  // namespace

ValueKind value_kind_from(napi_valuetype type) noexcept {
  auto number = static_cast<unsigned>(type);
  return number < static_cast<unsigned>(ValueKind::Unknown) ? static_cast<ValueKind>(number)
                                                            : ValueKind::Unknown;
}

std::string_view value_kind_name(ValueKind kind) noexcept {
  return kind_names[static_cast<std::size_t>(kind)];
}

Result<Utf8Text> read_string_arg(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status measured = napi().get_value_string_utf8(env, value, nullptr, 0, &length);
  if (measured != napi_ok) return string_read_error(env, value, measured, string_sentence);
  // One byte more than the text for the terminating NUL that the host writes.
  auto bytes = std::make_unique_for_overwrite<char[]>(length + 1);
  std::size_t written = 0;
  napi_status read = napi().get_value_string_utf8(env, value, bytes.get(), length + 1, &written);
  if (read != napi_ok) return string_read_error(env, value, read, string_reread_sentence);
  return Utf8Text(std::move(bytes), written);
}

Result<std::optional<std::uint32_t>> read_optional_u32_arg(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  QUILLBAR_TRY(check(napi().typeof_(env, value, &type), sentence::OPTIONAL));
  if (type == napi_undefined || type == napi_null) return std::optional<std::uint32_t>();
  QUILLBAR_ASSIGN(std::uint32_t number, read_u32(env, value));
  return std::optional<std::uint32_t>(number);
}

Result<std::uint32_t> read_u32(napi_env env, napi_value value) {
  std::uint32_t number = 0;
  napi_status read = napi().get_value_uint32(env, value, &number);
  if (read == napi_ok) return number;
  QUILLBAR_ASSIGN(ValueKind kind, kind_of(env, value));
  return CallError(read, number_sentence(kind));
}

Result<std::string> read_js_text(napi_env env, napi_value value) {
  std::size_t length = 0;
  QUILLBAR_TRY(check(napi().get_value_string_utf8(env, value, nullptr, 0, &length)));
  std::string text(length + 1, '\0');
  std::size_t written = 0;
  QUILLBAR_TRY(check(napi().get_value_string_utf8(env, value, text.data(), text.size(), &written)));
  text.resize(written);
  std::string detail = utf8_error_detail(text);
  if (!detail.empty())
    return CallError(CallStatus::InvalidArg, "Failed to read utf8 string, " + detail);
  return text;
}

Result<std::string> describe_js_value(napi_env env, napi_value value, ValueKind kind) {
  switch (kind) {
    case ValueKind::Boolean:
    case ValueKind::Number:
    case ValueKind::BigInt:
      return describe_primitive(env, value, kind);
    case ValueKind::Object:
      return describe_object(env, value);
    case ValueKind::Function:
      return describe_function(env, value);
    default:
      return std::string(value_kind_name(kind));
  }
}

Result<napi_value> js_string_from(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  QUILLBAR_TRY(check(napi().create_string_utf8(env, text.data(), text.size(), &result),
                     sentence::STRING_RESULT));
  return result;
}

Result<napi_value> js_ascii_string_from(napi_env env, std::string_view ascii_text) {
  napi_value result = nullptr;
  // Latin-1 and UTF-8 agree on ASCII bytes, so the string is the same; only the decoding goes.
  QUILLBAR_TRY(
      check(napi().create_string_latin1(env, ascii_text.data(), ascii_text.size(), &result),
            sentence::STRING_RESULT));
  return result;
}

Result<napi_value> js_u32_from(napi_env env, std::uint32_t number) {
  napi_value result = nullptr;
  QUILLBAR_TRY(check(napi().create_uint32(env, number, &result), sentence::NUMBER_RESULT));
  return result;
}

Result<napi_value> js_bool_from(napi_env env, bool flag) {
  napi_value result = nullptr;
  QUILLBAR_TRY(check(napi().get_boolean(env, flag, &result), sentence::BOOLEAN_RESULT));
  return result;
}

Status set_named_field(napi_env env, napi_value object, std::string_view name, napi_value value) {
  if (std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
    return CallError(CallStatus::GenericFailure,
                     "nul byte found in provided data at position: " + std::to_string(nul));
  }
  const std::string terminated(name);
  QUILLBAR_TRY(check(napi().set_named_property(env, object, terminated.c_str(), value),
                     "Failed to set property with field `" + terminated + "`"));
  return Done{};
}

}  // namespace quillbar::binding
