// The host's Node-API, bound by name at run time into one table. Every entry starts as a
// placeholder that ends the process if called, is bound while the library loads and, where
// still unbound, again at the first module entry. Nothing links against the host.
#pragma once

#include <node_api.h>

namespace quillbar::binding {

// Every Node-API function the module calls: the table member (the function's name without
// its "napi_" prefix, with a trailing underscore where that is a C++ keyword) and the symbol.
#define QUILLBAR_NAPI_FUNCTIONS(X)                                   \
  X(create_function, napi_create_function)                           \
  X(set_named_property, napi_set_named_property)                     \
  X(get_cb_info, napi_get_cb_info)                                   \
  X(typeof_, napi_typeof)                                            \
  X(strict_equals, napi_strict_equals)                               \
  X(get_value_string_utf8, napi_get_value_string_utf8)               \
  X(get_value_uint32, napi_get_value_uint32)                         \
  X(coerce_to_string, napi_coerce_to_string)                         \
  X(get_value_bigint_words, napi_get_value_bigint_words)             \
  X(run_script, napi_run_script)                                     \
  X(get_boolean, napi_get_boolean)                                   \
  X(create_uint32, napi_create_uint32)                               \
  X(create_string_utf8, napi_create_string_utf8)                     \
  X(create_string_latin1, napi_create_string_latin1)                 \
  X(get_undefined, napi_get_undefined)                               \
  X(get_global, napi_get_global)                                     \
  X(create_object, napi_create_object)                               \
  X(get_named_property, napi_get_named_property)                     \
  X(create_array_with_length, napi_create_array_with_length)         \
  X(set_element, napi_set_element)                                   \
  X(call_function, napi_call_function)                               \
  X(create_error, napi_create_error)                                 \
  X(create_type_error, napi_create_type_error)                       \
  X(create_int32, napi_create_int32)                                 \
  X(throw_, napi_throw)                                              \
  X(is_error, napi_is_error)                                         \
  X(is_exception_pending, napi_is_exception_pending)                 \
  X(get_and_clear_last_exception, napi_get_and_clear_last_exception) \
  X(create_promise, napi_create_promise)                             \
  X(resolve_deferred, napi_resolve_deferred)                         \
  X(reject_deferred, napi_reject_deferred)                           \
  X(create_async_work, napi_create_async_work)                       \
  X(queue_async_work, napi_queue_async_work)                         \
  X(delete_async_work, napi_delete_async_work)                       \
  X(create_reference, napi_create_reference)                         \
  X(get_reference_value, napi_get_reference_value)                   \
  X(delete_reference, napi_delete_reference)

// One function pointer per Node-API function, typed exactly as the host declares it.
struct NapiTable {
#define QUILLBAR_NAPI_TABLE_ENTRY(member, symbol) decltype(&::symbol) member;
  QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_NAPI_TABLE_ENTRY)
#undef QUILLBAR_NAPI_TABLE_ENTRY
};

// The table every call of the module goes through.
const NapiTable& napi() noexcept;

// The table bound to the host itself. It equals napi() except in the fault-injection build,
// whose napi() passes calls through the armed faults first.
const NapiTable& host_napi() noexcept;

// What an unbound entry does when called: ends the process with a diagnostic.
[[noreturn]] void missing_host_function() noexcept;

// The module entry's pass: binds every entry that is still a placeholder to the host's
// function of that name, once, however many environments enter and on whichever threads. An entry
// that comes second waits for the first one's pass to end, and no later entry writes the table, so
// callbacks read it without a lock.
void bind_at_module_entry() noexcept;

}  // namespace quillbar::binding
