// Fault injection for the test-only build of the addon: a test arms a named Node-API function
// so that its N-th call from then on returns a chosen status instead of calling the host. The
// QUILLBAR_FAULTS environment variable, a comma-separated list of "name:nth:status[:times]"
// items, arms faults once as the library loads.
// Builds for users compile none of this.
#pragma once

#include <node_api.h>

#include "binding/napi_table.h"

namespace quillbar::binding {

#if QUILLBAR_FAULT_INJECTION

// An armed status that makes the call behave as if the host lacked the function.
inline constexpr unsigned FAULT_UNBOUND = 1000;

// The table whose entries consult the armed faults before calling the host.
const NapiTable& fault_gated_napi() noexcept;

// Adds the test-only exports `injectFault(name, nth, status, times)` and `clearFaults()`.
void add_fault_exports(napi_env env, napi_value exports) noexcept;

// The status the asynchronous completion acts on: the host's, unless a test armed the
// pseudo-function "complete_status".
napi_status observed_complete_status(napi_status host_status) noexcept;

#else

inline void add_fault_exports(napi_env, napi_value) noexcept {}
inline napi_status observed_complete_status(napi_status host_status) noexcept {
  return host_status;
}

#endif

}  // namespace quillbar::binding
