// Turning CallErrors into JavaScript errors. This file holds the only throw into JavaScript;
// the only Promise rejection is the listing's completion, which uses to_js_error.
#include "binding/call_error.h"

#include <array>

#include "binding/napi_table.h"
#include "support/fatal.h"

namespace quillbar::binding {
namespace {

// Indexed by CallStatus; the names are the `code` values JavaScript sees.
constexpr std::array status_names = {
#define QUILLBAR_CALL_STATUS_NAME(member, name) std::string_view(name),
    QUILLBAR_CALL_STATUSES(QUILLBAR_CALL_STATUS_NAME)
#undef QUILLBAR_CALL_STATUS_NAME
};

// The value the reference holds if it is an error object, which is then passed on unchanged.
napi_value thrown_error_object(napi_env env, Reference& reference) {
  napi_value value = nullptr;
  napi_status got = napi().get_reference_value(env, reference.get(), &value);
  reference.reset();
  if (got != napi_ok || value == nullptr) return nullptr;
  bool is_error = false;
  if (napi().is_error(env, value, &is_error) != napi_ok || !is_error) return nullptr;
  return value;
}

}  // namespace

napi_value take_pending_exception(napi_env env) {
  napi_value exception = nullptr;
  if (napi().get_and_clear_last_exception(env, &exception) != napi_ok)
    support::fatal("cannot take the pending JavaScript exception");
  return exception;
}

CallStatus call_status_from(napi_status status) noexcept {
  auto number = static_cast<unsigned>(status);
  return number < static_cast<unsigned>(CallStatus::Unknown) ? static_cast<CallStatus>(number)
                                                             : CallStatus::Unknown;
}

std::string_view call_status_name(CallStatus status) noexcept {
  return status_names[static_cast<std::size_t>(status)];
}

Reference& Reference::operator=(Reference&& other) noexcept {
  if (this != &other) {
    reset();
    env_ = std::exchange(other.env_, nullptr);
    ref_ = std::exchange(other.ref_, nullptr);
  }
  return *this;
}

void Reference::reset() noexcept {
  if (ref_ == nullptr) return;
  // A failed delete leaves nothing to do: the host reclaims references with the environment.
  static_cast<void>(napi().delete_reference(env_, ref_));
  ref_ = nullptr;
  env_ = nullptr;
}

napi_value to_js_error(napi_env env, CallError error) {
  if (error.exception_ref) {
    if (napi_value thrown = thrown_error_object(env, error.exception_ref)) return thrown;
  }
  // Each step down keeps the call a visible failure: an error with its code, an error
  // without it, the reason alone, and last `undefined`, but never no value.
  std::string_view code = call_status_name(error.status);
  napi_value code_value = nullptr;
  napi_value message_value = nullptr;
  napi_value js_error = nullptr;
  const bool has_code =
      napi().create_string_utf8(env, code.data(), code.size(), &code_value) == napi_ok;
  if (napi().create_string_utf8(env, error.reason.data(), error.reason.size(), &message_value) ==
      napi_ok) {
    if (has_code && napi().create_error(env, code_value, message_value, &js_error) == napi_ok)
      return js_error;
    if (napi().create_error(env, nullptr, message_value, &js_error) == napi_ok) return js_error;
    return message_value;
  }
  napi_value undefined = nullptr;
  if (napi().get_undefined(env, &undefined) == napi_ok) return undefined;
  return nullptr;
}

void throw_call_error(napi_env env, CallError error) {
  bool pending = false;
  if (napi().is_exception_pending(env, &pending) != napi_ok)
    support::fatal("cannot query the pending JavaScript exception");
  if (pending) {
    // Rethrowing keeps the first failure the one JavaScript sees.
    static_cast<void>(napi().throw_(env, take_pending_exception(env)));
    return;
  }
  // Nothing is pending, even if the status said so: the error itself must be thrown, or the
  // call would look as if it had succeeded.
  napi_value js_error = to_js_error(env, std::move(error));
  const napi_status thrown = js_error != nullptr ? napi().throw_(env, js_error) : napi_invalid_arg;
  // The host refuses with napi_pending_exception while the environment is shutting down, when
  // no JavaScript runs any more to see a result.
  if (thrown != napi_ok && thrown != napi_pending_exception)
    support::fatal("cannot throw the JavaScript exception of a failed call");
}

}  // namespace quillbar::binding
