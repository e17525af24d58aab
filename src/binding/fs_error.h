// Errors shaped like those of Node's fs module, for a listing whose root the system refuses:
// `code`, `errno`, `syscall` and `path` beside the message, and the TypeError that fs raises
// for a path holding a NUL character.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string_view>

#include "binding/call_error.h"

namespace quillbar::binding {

// What the system said about a path, in Node's terms.
struct SystemFailure {
  std::string_view code;
  std::int32_t node_errno = 0;
  std::string_view description;
  std::string_view syscall;
  std::string_view path;
};

// An Error with the message "{code}: {description}, {syscall} '{path}'" and those fields.
Result<napi_value> make_system_error(napi_env env, const SystemFailure& failure);

// The TypeError, code ERR_INVALID_ARG_VALUE, for the argument `name` whose text `value` holds
// a NUL character.
Result<napi_value> make_nul_argument_error(napi_env env, std::string_view name,
                                           std::string_view value);

}  // namespace quillbar::binding
