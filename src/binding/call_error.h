// The one failure type of the JavaScript boundary and the result type of every fallible step.
// A CallError is move-only and consumed once: thrown, turned into a rejection value or dropped.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillbar::binding {

// Every CallStatus: its member and the name JavaScript sees as an error's `code`. First one
// per Node-API status from 0 to 22, same numbers, then Unknown for any other status, then the
// resources whose exhaustion fails a listing, named by their POSIX error names as Node's own
// file system errors are, then the listing's refusal of links that fan out.
#define QUILLBAR_CALL_STATUSES(X)                                   \
  X(Ok, "Ok")                                                       \
  X(InvalidArg, "InvalidArg")                                       \
  X(ObjectExpected, "ObjectExpected")                               \
  X(StringExpected, "StringExpected")                               \
  X(NameExpected, "NameExpected")                                   \
  X(FunctionExpected, "FunctionExpected")                           \
  X(NumberExpected, "NumberExpected")                               \
  X(BooleanExpected, "BooleanExpected")                             \
  X(ArrayExpected, "ArrayExpected")                                 \
  X(GenericFailure, "GenericFailure")                               \
  X(PendingException, "PendingException")                           \
  X(Cancelled, "Cancelled")                                         \
  X(EscapeCalledTwice, "EscapeCalledTwice")                         \
  X(HandleScopeMismatch, "HandleScopeMismatch")                     \
  X(CallbackScopeMismatch, "CallbackScopeMismatch")                 \
  X(QueueFull, "QueueFull")                                         \
  X(Closing, "Closing")                                             \
  X(BigintExpected, "BigintExpected")                               \
  X(DateExpected, "DateExpected")                                   \
  X(ArrayBufferExpected, "ArrayBufferExpected")                     \
  X(DetachableArraybufferExpected, "DetachableArraybufferExpected") \
  X(WouldDeadlock, "WouldDeadlock")                                 \
  X(NoExternalBuffersAllowed, "NoExternalBuffersAllowed")           \
  X(Unknown, "Unknown")                                             \
  /* The process's descriptor limit. */                             \
  X(Emfile, "EMFILE")                                               \
  /* The system's table of open files. */                           \
  X(Enfile, "ENFILE")                                               \
  /* Kernel memory. */                                              \
  X(Enomem, "ENOMEM")                                               \
  /* Links that reach one directory too often. */                   \
  X(LinkFanOut, "LinkFanOut")

enum class CallStatus : std::uint8_t {
#define QUILLBAR_CALL_STATUS_MEMBER(member, name) member,
  QUILLBAR_CALL_STATUSES(QUILLBAR_CALL_STATUS_MEMBER)
#undef QUILLBAR_CALL_STATUS_MEMBER
};

// The members up to Unknown keep the numbers of the Node-API statuses.
static_assert(static_cast<int>(CallStatus::NoExternalBuffersAllowed) ==
              static_cast<int>(napi_no_external_buffers_allowed));
static_assert(static_cast<int>(CallStatus::Unknown) == napi_no_external_buffers_allowed + 1);

// Maps a Node-API status number to its CallStatus.
CallStatus call_status_from(napi_status status) noexcept;

// The name JavaScript sees as an error's `code`, for example "StringExpected".
std::string_view call_status_name(CallStatus status) noexcept;

// A Node-API reference of count 1 that deletes itself. Move-only.
class Reference {
 public:
  Reference() = default;
  Reference(napi_env env, napi_ref ref) noexcept : env_(env), ref_(ref) {}
  Reference(Reference&& other) noexcept
      : env_(std::exchange(other.env_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
  Reference& operator=(Reference&& other) noexcept;
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  ~Reference() { reset(); }

  explicit operator bool() const noexcept { return ref_ != nullptr; }
  napi_ref get() const noexcept { return ref_; }
  // Deletes the reference now; the value it kept alive may then be collected.
  void reset() noexcept;

 private:
  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
};

// A failure: its status, the reason that becomes `message`, and for a JavaScript exception
// raised while the module ran JavaScript code, a reference to the very value thrown.
struct CallError {
  CallStatus status = CallStatus::GenericFailure;
  std::string reason;
  Reference exception_ref;

  CallError(CallStatus status_value, std::string reason_text)
      : status(status_value), reason(std::move(reason_text)) {}
  CallError(napi_status status_value, std::string reason_text)
      : CallError(call_status_from(status_value), std::move(reason_text)) {}
  CallError(CallError&&) noexcept = default;
  CallError& operator=(CallError&&) noexcept = default;
};

// Nothing, for steps that only succeed or fail.
struct Done {};

// A value or the CallError that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(CallError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  T& value() & noexcept { return *std::get_if<0>(&state_); }
  T&& value() && noexcept { return std::move(*std::get_if<0>(&state_)); }
  CallError&& error() && noexcept { return std::move(*std::get_if<1>(&state_)); }

 private:
  std::variant<T, CallError> state_;
};

using Status = Result<Done>;

// The result of a Node-API call: success, or a CallError with its status and `reason`.
// The reason is copied only on failure.
inline Status check(napi_status status, std::string_view reason = {}) {
  if (status == napi_ok) [[likely]]
    return Done{};
  return CallError(status, std::string(reason));
}

#define QUILLBAR_CONCAT_INNER(a, b) a##b
#define QUILLBAR_CONCAT(a, b) QUILLBAR_CONCAT_INNER(a, b)

// Returns the CallError of `expr` from the enclosing function, if it failed.
#define QUILLBAR_TRY(expr)                                    \
  do {                                                        \
    if (auto quillbar_result = (expr); !quillbar_result.ok()) \
      return std::move(quillbar_result).error();              \
  } while (false)

// Declares or assigns `lhs` from the value of `expr`, or returns its CallError.
#define QUILLBAR_ASSIGN(lhs, expr) \
  QUILLBAR_ASSIGN_IMPL(QUILLBAR_CONCAT(quillbar_result_, __LINE__), lhs, expr)
#define QUILLBAR_ASSIGN_IMPL(result, lhs, expr)       \
  auto result = (expr);                               \
  if (!result.ok()) return std::move(result).error(); \
  lhs = std::move(result).value()

// Takes the pending JavaScript exception from the environment; failing to take it is an
// internal fault.
napi_value take_pending_exception(napi_env env);

// Consumes `error` and yields the JavaScript value that stands for it: the thrown error
// object itself, or a new Error with `code` and `message`. Where the host cannot make that,
// the best it can: an Error without `code`, the reason as a string, or `undefined`. Null only
// if the host cannot even give `undefined`.
napi_value to_js_error(napi_env env, CallError error);

// Consumes `error` and leaves a JavaScript exception pending; an exception that is already
// pending wins over it. A host that can throw nothing at all is an internal fault.
void throw_call_error(napi_env env, CallError error);

}  // namespace quillbar::binding
