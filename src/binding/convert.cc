// Conversions of the JavaScript boundary. Every out-value is read only after its call
// returned napi_ok; descriptions of values are built only on the failure paths.
#include "binding/convert.h"

#include <algorithm>
#include <array>

#include "binding/utf8_check.h"
#include "support/ascii.h"

namespace quillbar::binding {
namespace {

constexpr std::array kind_names = {
#define QUILLBAR_VALUE_KIND_NAME(member) std::string_view(#member),
    QUILLBAR_VALUE_KINDS(QUILLBAR_VALUE_KIND_NAME)
#undef QUILLBAR_VALUE_KIND_NAME
};

// The outcome of a two-call UTF-8 read: the status of the call that failed (and whether that
// was the measuring one), else the measured length and the bytes written.
struct Utf8Copy {
  napi_status status = napi_ok;
  bool measured = false;
  std::size_t length = 0;
  std::size_t written = 0;
};

// Reads string `value` as UTF-8 the way the host allows: one call measures it, a second copies
// at most `cap` bytes of it into the buffer that `allocate(size)` returns, which holds `size`
// bytes: the copied text and the NUL that the host writes after it.
template <typename Allocate>
Utf8Copy copy_utf8(napi_env env, napi_value value, std::size_t cap, Allocate&& allocate) {
  Utf8Copy copy;
  copy.status = napi().get_value_string_utf8(env, value, nullptr, 0, &copy.length);
  if (copy.status != napi_ok) return copy;
  copy.measured = true;
  const std::size_t size = std::min(copy.length, cap) + 1;
  copy.status = napi().get_value_string_utf8(env, value, allocate(size), size, &copy.written);
  return copy;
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
  QUILLBAR_ASSIGN(std::string string_form, read_js_text_prefix(env, text, DESCRIPTION_LIMIT));
  return std::string(value_kind_name(kind)) + " " + string_form + " ";
}

// Clears the pending exception, if there is one; true if there was. A failed call can leave one
// behind whatever status it reports (a refused ToString reports StringExpected).
bool drop_pending_exception(napi_env env) {
  bool pending = false;
  if (napi().is_exception_pending(env, &pending) != napi_ok || !pending) return false;
  static_cast<void>(take_pending_exception(env));
  return true;
}

// The string form of a thrown value for a message, empty if it has none. Converting it runs
// JavaScript, which may throw in turn (a Symbol refuses ToString, a toString may throw); such a
// second exception is dropped, so that the value being reported stays the one that counts. The
// global String function gives a Symbol its form, "Symbol(description)".
std::string thrown_value_text(napi_env env, napi_value value) {
  napi_value text = nullptr;
  napi_status converted = napi().coerce_to_string(env, value, &text);
  if (converted != napi_ok && drop_pending_exception(env)) {
    napi_value global = nullptr;
    napi_value string_function = nullptr;
    converted = napi().get_global(env, &global);
    if (converted == napi_ok)
      converted = napi().get_named_property(env, global, "String", &string_function);
    if (converted == napi_ok)
      converted = napi().call_function(env, global, string_function, 1, &value, &text);
    if (converted != napi_ok) drop_pending_exception(env);
  }
  if (converted != napi_ok) return std::string();
  auto read = read_js_text(env, text);
  return read.ok() ? std::move(read).value() : std::string();
}

// A failed call that may have run JavaScript: its exception, or its status alone.
CallError call_failure(napi_env env, napi_status status) {
  if (status == napi_pending_exception) return error_from_exception(env);
  return CallError(status, std::string());
}

// Writes JSON text as the stringify function passed in would, but stops once the text is
// longer than `limit` UTF-16 units and returns that longer prefix instead. It walks in the
// order of JSON.stringify and emits at least one unit per value, so the work is bounded by
// the limit: a large typed array is never enumerated, a Buffer's toJSON sees only a slice, a
// long string is quoted only in part. When the whole text fits, or when the walk meets what
// only stringify itself reports exactly (a cycle, a BigInt, a throwing getter), stringify
// runs on the value and its result or exception is the answer.
constexpr std::string_view bounded_stringify_source = R"js('use strict';
const STOP = {};
const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
const typedLength = Object.getOwnPropertyDescriptor(typedArray, 'length').get;
const brand = (check, value) => { try { check.call(value); return true; } catch { return false; } };
const lengthOf = (value) => { try { return typedLength.call(value); } catch { return -1; } };
const skipped = (value) => value === undefined || typeof value === 'function' || typeof value === 'symbol';
const stack = [];
let out = '';
const emit = (text) => { out += text; if (out.length > limit) throw STOP; };
const quote = (text) => emit(stringify(text.length > limit ? text.slice(0, limit + 1) : text));
function resolve(value, key) {
  if ((typeof value === 'object' && value !== null) || typeof value === 'bigint') {
    const toJSON = value.toJSON;
    if (typeof toJSON === 'function') {
      const large = lengthOf(value) > limit;
      value = toJSON.call(large ? typedArray.subarray.call(value, 0, limit + 1) : value, key);
    }
  }
  if (typeof value !== 'object' || value === null) return value;
  if (brand(Number.prototype.valueOf, value)) return Number(value);
  if (brand(String.prototype.valueOf, value)) return String(value);
  if (brand(Boolean.prototype.valueOf, value)) return Boolean.prototype.valueOf.call(value);
  if (brand(BigInt.prototype.valueOf, value)) return BigInt.prototype.valueOf.call(value);
  return value;
}
function write(value) {
  if (value === null) return emit('null');
  switch (typeof value) {
    case 'boolean': return emit(String(value));
    case 'string': return quote(value);
    case 'number': return emit(Number.isFinite(value) ? String(value) : 'null');
    case 'bigint': throw new Error('left to stringify');
  }
  if (stack.includes(value)) throw new Error('left to stringify');
  stack.push(value);
  if (Array.isArray(value)) {
    emit('[');
    for (let i = 0, n = value.length; i < n; ++i) {
      if (i > 0) emit(',');
      const item = resolve(value[i], String(i));
      skipped(item) ? emit('null') : write(item);
    }
    emit(']');
  } else {
    emit('{');
    const length = lengthOf(value);
    const keys = length > limit ? { length } : Object.keys(value);
    let first = true;
    for (let i = 0; i < keys.length; ++i) {
      const key = length > limit ? String(i) : keys[i];
      const item = resolve(value[key], key);
      if (skipped(item)) continue;
      if (!first) emit(',');
      first = false;
      quote(key);
      emit(':');
      write(item);
    }
    emit('}');
  }
  stack.pop();
}
try {
  const top = resolve(value, '');
  if (!skipped(top)) write(top);
} catch (error) {
  if (error === STOP) return out;
}
return stringify(value);
)js";

// The bounded stringify as a function of (stringify, value, limit), made from its source by
// the global Function constructor; null where the host refuses to make code from text.
napi_value bounded_stringify(napi_env env, napi_value global) {
  napi_value constructor = nullptr;
  if (napi().get_named_property(env, global, "Function", &constructor) != napi_ok) return nullptr;
  std::array<napi_value, 4> parts{};
  constexpr std::array<std::string_view, 4> texts = {"stringify", "value", "limit",
                                                     bounded_stringify_source};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (napi().create_string_utf8(env, texts[i].data(), texts[i].size(), &parts[i]) != napi_ok)
      return nullptr;
  }
  napi_value function = nullptr;
  napi_status made =
      napi().call_function(env, global, constructor, parts.size(), parts.data(), &function);
  if (made == napi_pending_exception) {
    // Code generation from text is disabled: the caller goes without the bound.
    napi_value ignored = nullptr;
    static_cast<void>(napi().get_and_clear_last_exception(env, &ignored));
  }
  return made == napi_ok ? function : nullptr;
}

// "Object {json}", with the text that the global JSON.stringify returns for the value, cut to
// the description limit. The text is built by the bounded stringify where the host allows it,
// so that describing a huge value costs no more than describing a small one.
Result<std::string> describe_object(napi_env env, napi_value value) {
  napi_value global = nullptr;
  QUILLBAR_TRY(check(napi().get_global(env, &global), sentence::GLOBAL_LOOKUP));
  napi_value json = nullptr;
  QUILLBAR_TRY(
      check(napi().get_named_property(env, global, "JSON", &json), sentence::PROPERTY_LOOKUP));
  napi_value stringify = nullptr;
  QUILLBAR_TRY(check(napi().get_named_property(env, json, "stringify", &stringify),
                     sentence::PROPERTY_LOOKUP));
  napi_value receiver = nullptr;
  if (napi().get_undefined(env, &receiver) != napi_ok)
    return CallError(CallStatus::GenericFailure, std::string(sentence::RECEIVER_LOOKUP));
  napi_value text = nullptr;
  napi_status called = napi_ok;
  if (napi_value bounded = bounded_stringify(env, global)) {
    napi_value limit = nullptr;
    QUILLBAR_ASSIGN(limit, js_u32_from(env, static_cast<std::uint32_t>(DESCRIPTION_LIMIT)));
    std::array<napi_value, 3> args = {stringify, value, limit};
    called = napi().call_function(env, receiver, bounded, args.size(), args.data(), &text);
  } else {
    called = napi().call_function(env, receiver, stringify, 1, &value, &text);
  }
  if (called != napi_ok) return call_failure(env, called);
  QUILLBAR_ASSIGN(std::string json_text, read_js_text_prefix(env, text, DESCRIPTION_LIMIT));
  return "Object " + json_text;
}

// "function {name}(..) ", with "anonymous" for a function whose name is empty.
Result<std::string> describe_function(napi_env env, napi_value value) {
  napi_value name = nullptr;
  napi_status got = napi().get_named_property(env, value, "name", &name);
  if (got != napi_ok) return call_failure(env, got);
  QUILLBAR_ASSIGN(std::string name_text, read_js_text_prefix(env, name, DESCRIPTION_LIMIT));
  if (name_text.empty()) name_text = "anonymous";
  return "function " + name_text + "(..) ";
}

// The largest length up to `limit` at which `text` does not end inside a UTF-8 sequence.
std::size_t utf8_boundary_before(std::string_view text, std::size_t limit) noexcept {
  std::size_t end = std::min(limit, text.size());
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return end;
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
  std::unique_ptr<char[]> bytes;
  const Utf8Copy copy = copy_utf8(env, value, std::string::npos, [&bytes](std::size_t size) {
    bytes = std::make_unique_for_overwrite<char[]>(size);
    return bytes.get();
  });
  if (copy.status != napi_ok) {
    return string_read_error(env, value, copy.status,
                             copy.measured ? sentence::string_reread : sentence::string_conversion);
  }
  return Utf8Text(std::move(bytes), copy.written);
}

bool same_js_string(napi_env env, napi_value first, napi_value second) {
  bool equal = false;
  if (napi().strict_equals(env, first, second, &equal) != napi_ok || !equal) return false;
  // Strictly equal values have one type, so the first one's type is the second one's.
  napi_valuetype type = napi_undefined;
  return napi().typeof_(env, first, &type) == napi_ok && type == napi_string;
}

Result<std::optional<std::uint32_t>> read_optional_u32_arg(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  QUILLBAR_TRY(check(napi().typeof_(env, value, &type), sentence::OPTIONAL_ARG_TYPE));
  if (type == napi_undefined || type == napi_null) return std::optional<std::uint32_t>();
  // Node-API converts numbers only, but some hosts (Deno) turn a string, a boolean or an
  // object into a number here: the type decides first, so every host refuses them alike.
  if (type != napi_number) {
    QUILLBAR_ASSIGN(ValueKind kind, kind_of(env, value));
    return CallError(napi_number_expected, sentence::number_conversion(value_kind_name(kind)));
  }
  QUILLBAR_ASSIGN(std::uint32_t number, read_u32(env, value));
  return std::optional<std::uint32_t>(number);
}

Result<std::uint32_t> read_u32(napi_env env, napi_value value) {
  std::uint32_t number = 0;
  napi_status read = napi().get_value_uint32(env, value, &number);
  if (read == napi_ok) return number;
  QUILLBAR_ASSIGN(ValueKind kind, kind_of(env, value));
  return CallError(read, sentence::number_conversion(value_kind_name(kind)));
}

CallError error_from_exception(napi_env env) {
  napi_value exception = take_pending_exception(env);
  napi_ref ref = nullptr;
  napi_status referenced = napi().create_reference(env, exception, 1, &ref);
  if (referenced != napi_ok)
    return CallError(referenced, std::string(sentence::EXCEPTION_REFERENCE));
  Reference reference(env, ref);
  CallError error(CallStatus::GenericFailure, thrown_value_text(env, exception));
  error.exception_ref = std::move(reference);
  return error;
}

Result<std::string> read_js_text(napi_env env, napi_value value) {
  return read_js_text_prefix(env, value, std::string::npos);
}

Result<std::string> read_js_text_prefix(napi_env env, napi_value value, std::size_t limit) {
  // A cut text reads a few bytes more than the limit, so that the last whole character within
  // the limit is known to be whole.
  const std::size_t cap = limit < std::string::npos - 4 ? limit + 4 : std::string::npos;
  std::string text;
  const Utf8Copy copy = copy_utf8(env, value, cap, [&text](std::size_t size) {
    text.resize(size);
    return text.data();
  });
  QUILLBAR_TRY(check(copy.status));
  const bool cut = copy.length > limit;
  text.resize(copy.written);
  if (cut) text.resize(utf8_boundary_before(text, limit));
  std::string detail = utf8_error_detail(text);
  if (!detail.empty()) return CallError(CallStatus::InvalidArg, sentence::invalid_utf8(detail));
  if (cut) text += ELLIPSIS;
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
  // Latin-1 and UTF-8 agree on ASCII bytes, so the string is the same; only the decoding goes.
  const napi_status created =
      support::is_ascii(text) ? napi().create_string_latin1(env, text.data(), text.size(), &result)
                              : napi().create_string_utf8(env, text.data(), text.size(), &result);
  QUILLBAR_TRY(check(created, sentence::STRING_RESULT));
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
    return CallError(CallStatus::GenericFailure, sentence::nul_in_name(nul));
  }
  const std::string terminated(name);
  QUILLBAR_TRY(check(napi().set_named_property(env, object, terminated.c_str(), value),
                     sentence::field_set(terminated)));
  return Done{};
}

}  // namespace quillbar::binding
