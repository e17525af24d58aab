// Conversions of the JavaScript boundary. Every out-value is read only after its call
// returned napi_ok; descriptions of values are built only on the failure paths.
#include "binding/convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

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

// The bit length of a BigInt of `word_count` words, from a copy of its words.
Result<std::size_t> bigint_bit_length(napi_env env, napi_value value, std::size_t word_count) {
  auto words = std::make_unique_for_overwrite<std::uint64_t[]>(word_count);
  int sign = 0;
  QUILLBAR_TRY(check(napi().get_value_bigint_words(env, value, &sign, &word_count, words.get())));
  while (word_count > 0 && words[word_count - 1] == 0) --word_count;
  if (word_count == 0) return std::size_t{0};
  return 64 * (word_count - 1) + static_cast<std::size_t>(std::bit_width(words[word_count - 1]));
}

// "BigInt of {n} bits" for a BigInt too long for its decimal form to fit a description; else
// nothing. Counting its words reads no digit.
Result<std::optional<std::string>> describe_long_bigint(napi_env env, napi_value value) {
  std::size_t word_count = 0;
  QUILLBAR_TRY(check(napi().get_value_bigint_words(env, value, nullptr, &word_count, nullptr)));
  if (word_count <= BIGINT_WORD_LIMIT) return std::optional<std::string>();
  QUILLBAR_ASSIGN(std::size_t bits, bigint_bit_length(env, value, word_count));
  return std::optional<std::string>("BigInt of " + std::to_string(bits) + " bits");
}

// "{kind} {text} ": the value's string form between the kind's name and a trailing space.
Result<std::string> describe_primitive(napi_env env, napi_value value, ValueKind kind) {
  if (kind == ValueKind::BigInt) {
    QUILLBAR_ASSIGN(std::optional<std::string> long_form, describe_long_bigint(env, value));
    if (long_form) return std::move(*long_form);
  }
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

// The describer of objects, as a script whose value is a function of (stringify, value, limit,
// keyLimit). It answers with the whole description. Values whose listing would cost more than
// their description is worth are named by kind and size without running any code of theirs: a
// Proxy, a typed array longer than `limit`, an object with more than `keyLimit` own enumerable
// keys. Every other object is written by `stringify` itself, with a replacer that hands it
// bounded copies: an array's first limit + 1 elements, an object's keys, a string's first limit +
// 1 units, a long typed array's first limit + 1 elements. Each value let through adds at least
// one unit of text, and after limit + 1 of them the replacer lets nothing more through, so the
// text is exact for at least its first limit + 1 units and the work is bounded by the limits.
// Each getter and toJSON runs once, as in stringify alone, and the copies of one object are one
// copy, so that a cycle still makes stringify raise its own TypeError. A costly value met inside
// ends the text with its kind and an ellipsis.
constexpr std::string_view describer_source =
    R"js((function describe(stringify, value, limit, keyLimit) {
  'use strict';
  const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const typedLength = Object.getOwnPropertyDescriptor(typedArray, 'length').get;
  const typedName = Object.getOwnPropertyDescriptor(typedArray, Symbol.toStringTag).get;
  const subarray = typedArray.subarray;
  // Neither Node-API nor the language can tell a Proxy apart; Node's util can, where the host
  // offers its modules to a script. Elsewhere a Proxy is walked like its target, trap by trap.
  const types = globalThis.process?.getBuiltinModule?.('node:util')?.types;
  const isProxy = typeof types?.isProxy === 'function' ? types.isProxy : () => false;
  const bufferPrototype = globalThis.Buffer?.prototype;
  const lengthOf = (v) => { try { return typedLength.call(v); } catch { return -1; } };
  const brand = (check, v) => { try { check.call(v); return true; } catch { return false; } };
  const isObject = (v) => typeof v === 'object' && v !== null;
  const cut = (text) => (text.length > limit ? text.slice(0, limit + 1) : text);
  // Stands in the text for a costly value met inside; the last one found is the real one,
  // since nothing is let through after it.
  const MARK = '\u0000\u0001costly\u0001';
  // The kind and size of a value that listing would cost more than a description is worth.
  function costly(v) {
    if (isProxy(v)) return 'Proxy';
    const length = lengthOf(v);
    if (length > limit) {
      const buffer = bufferPrototype !== undefined && Object.getPrototypeOf(v) === bufferPrototype;
      return `${buffer ? 'Buffer' : typedName.call(v)}(${length})`;
    }
    return undefined;
  }
  const wrapped = (v) => brand(Number.prototype.valueOf, v) || brand(String.prototype.valueOf, v) ||
    brand(Boolean.prototype.valueOf, v) || brand(BigInt.prototype.valueOf, v);
  function tooManyKeys(keys) { return keys.length > keyLimit ? `Object with ${keys.length} keys` : undefined; }

  // Each object's keys are listed once: listing runs a Proxy's traps where no Proxy test exists.
  const listed = new Map();
  const keysOf = (v) => {
    if (!listed.has(v)) listed.set(v, Object.keys(v));
    return listed.get(v);
  };
  let budget = limit + 1;
  let marked;
  const copies = new Map();
  const mark = (kind) => { marked = kind; budget = 0; return MARK; };
  // A Proxy met inside is replaced by a stand-in before stringify could look up its toJSON.
  const standIns = new Map();
  const child = (v) => {
    if (!isObject(v)) return v;
    if (isProxy(v)) {
      const standIn = {};
      standIns.set(standIn, 'Proxy');
      return standIn;
    }
    return lengthOf(v) > limit ? subarray.call(v, 0, limit + 1) : v;
  };
  function copyOf(v) {
    const length = lengthOf(v);
    if (Array.isArray(v) || length > limit) {
      const n = Math.min(Array.isArray(v) ? v.length : length, limit + 1);
      const copy = Array.isArray(v) ? new Array(n) : Object.create(null);
      for (let i = 0; i < n; ++i) copy[i] = child(v[i]);
      return copy;
    }
    const keys = keysOf(v);
    const many = tooManyKeys(keys);
    if (many !== undefined) return mark(many);
    const copy = Object.create(null);
    for (const key of keys) {
      if (key.length > limit) { copy[key.slice(0, limit + 1)] = child(v[key]); break; }
      copy[key] = child(v[key]);
    }
    return copy;
  }
  function replacer(key, v) {
    if (budget <= 0) return undefined;
    if (typeof v === 'string') { budget -= 1; return cut(v); }
    if (!isObject(v)) {
      if (v !== undefined && typeof v !== 'function' && typeof v !== 'symbol') budget -= 1;
      return v;
    }
    if (brand(String.prototype.valueOf, v)) { budget -= 1; return cut(String(v)); }
    if (wrapped(v)) { budget -= 1; return v; }
    if (standIns.has(v)) return mark(standIns.get(v));
    if (isProxy(v)) return mark('Proxy');
    budget -= 1;
    let copy = copies.get(v);
    if (copy === undefined) {
      copy = copyOf(v);
      copies.set(v, copy);
    }
    return copy;
  }

  if (isObject(value)) {
    let kind = costly(value);
    if (kind === undefined && !Array.isArray(value) && !wrapped(value)) kind = tooManyKeys(keysOf(value));
    if (kind !== undefined) return kind;
  }
  const json = stringify(value, replacer);
  if (typeof json !== 'string') return json;
  if (marked === undefined) return `Object ${json}`;
  const at = json.lastIndexOf(stringify(MARK));
  return at === 0 ? marked : `Object ${json.slice(0, at)}${marked}\u2026`;
}))js";

// The describer as a function, compiled through the host's script interface: unlike the
// Function constructor, that works where code generation from strings is disallowed. The host
// caches the compiled script, so compiling it on each refusal costs little.
Result<napi_value> describer(napi_env env) {
  napi_value source = nullptr;
  QUILLBAR_TRY(check(
      napi().create_string_utf8(env, describer_source.data(), describer_source.size(), &source)));
  napi_value function = nullptr;
  napi_status compiled = napi().run_script(env, source, &function);
  if (compiled != napi_ok) return call_failure(env, compiled);
  return function;
}

// The description of an object: "Object {json}" with the text that the global JSON.stringify
// returns for it, cut to the description limit, or the kind and size of a costly value.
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
  QUILLBAR_ASSIGN(napi_value describe, describer(env));
  QUILLBAR_ASSIGN(napi_value limit,
                  js_u32_from(env, static_cast<std::uint32_t>(DESCRIPTION_LIMIT)));
  QUILLBAR_ASSIGN(napi_value key_limit, js_u32_from(env, static_cast<std::uint32_t>(KEY_LIMIT)));
  std::array<napi_value, 4> args = {stringify, value, limit, key_limit};
  napi_value text = nullptr;
  napi_status called =
      napi().call_function(env, receiver, describe, args.size(), args.data(), &text);
  if (called != napi_ok) return call_failure(env, called);
  return read_js_text_prefix(env, text, OBJECT_PREFIX.size() + DESCRIPTION_LIMIT);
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
