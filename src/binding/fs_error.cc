// Building fs-shaped errors. Every Node-API status is checked; a failure is returned as a
// CallError, which the caller turns into the plainer error it can still make.
#include "binding/fs_error.h"

#include <string>

#include "binding/convert.h"
#include "binding/napi_table.h"

namespace quillbar::binding {
namespace {

// `value` between single quotes, with quotes, backslashes and control characters escaped, as
// Node's messages show a string argument that they refuse.
std::string quoted(std::string_view value) {
  constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
  std::string out = "'";
  for (const char byte : value) {
    const auto unit = static_cast<unsigned char>(byte);
    if (byte == '\'' || byte == '\\') {
      out.push_back('\\');
      out.push_back(byte);
    } else if (unit < 0x20 || unit == 0x7F) {
      out.append("\\x").push_back(HEX_DIGITS[unit >> 4]);
      out.push_back(HEX_DIGITS[unit & 0xF]);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back('\'');
  return out;
}

Result<napi_value> js_int32_from(napi_env env, std::int32_t number) {
  napi_value value = nullptr;
  QUILLBAR_TRY(check(napi().create_int32(env, number, &value)));
  return value;
}

}  // namespace

Result<napi_value> make_system_error(napi_env env, const SystemFailure& failure) {
  // The path stands as it is between the quotes, as in the messages of fs.
  const std::string message = std::string(failure.code) + ": " + std::string(failure.description) +
                              ", " + std::string(failure.syscall) + " '" +
                              std::string(failure.path) + "'";
  QUILLBAR_ASSIGN(napi_value code, js_string_from(env, failure.code));
  QUILLBAR_ASSIGN(napi_value text, js_string_from(env, message));
  napi_value error = nullptr;
  QUILLBAR_TRY(check(napi().create_error(env, code, text, &error)));
  QUILLBAR_ASSIGN(napi_value number, js_int32_from(env, failure.node_errno));
  QUILLBAR_TRY(set_named_field(env, error, "errno", number));
  QUILLBAR_ASSIGN(napi_value syscall, js_string_from(env, failure.syscall));
  QUILLBAR_TRY(set_named_field(env, error, "syscall", syscall));
  QUILLBAR_ASSIGN(napi_value path, js_string_from(env, failure.path));
  QUILLBAR_TRY(set_named_field(env, error, "path", path));
  return error;
}

Result<napi_value> make_nul_argument_error(napi_env env, std::string_view name,
                                           std::string_view value) {
  const std::string message = "The argument '" + std::string(name) +
                              "' must be a string without null bytes. Received " + quoted(value);
  QUILLBAR_ASSIGN(napi_value code, js_string_from(env, "ERR_INVALID_ARG_VALUE"));
  QUILLBAR_ASSIGN(napi_value text, js_string_from(env, message));
  napi_value error = nullptr;
  QUILLBAR_TRY(check(napi().create_type_error(env, code, text, &error)));
  return error;
}

}  // namespace quillbar::binding
