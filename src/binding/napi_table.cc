// Binding of the host's Node-API functions. The table is written only while the library loads
// and, for entries the host lacked then, once more at the first module entry behind a
// once-flag, so environments entering on several threads never write it at the same time.
#include "binding/napi_table.h"

#include <mutex>

#include "binding/fault_injection.h"
#include "binding/host_symbols.h"
#include "support/fatal.h"

namespace quillbar::binding {
namespace {

template <typename Function>
struct Placeholder;

// Stands in for a function the host does not export; calling it is an internal fault.
template <typename... Args>
struct Placeholder<napi_status (*)(Args...)> {
  static napi_status call(Args...) noexcept { missing_host_function(); }
};

constinit NapiTable host_table = {
#define QUILLBAR_NAPI_PLACEHOLDER(member, symbol) &Placeholder<decltype(&::symbol)>::call,
    QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_NAPI_PLACEHOLDER)
#undef QUILLBAR_NAPI_PLACEHOLDER
};

template <typename Function>
void bind_entry(void* host, const char* name, Function& entry) noexcept {
  if (entry != &Placeholder<Function>::call) return;
  if (void* address = find_host_symbol(host, name)) entry = reinterpret_cast<Function>(address);
}

// Binds every entry that is still a placeholder to the host's function of that name.
void bind_host_functions() noexcept {
  void* host = open_host_executable();
#define QUILLBAR_NAPI_BIND(member, symbol) bind_entry(host, #symbol, host_table.member);
  QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_NAPI_BIND)
#undef QUILLBAR_NAPI_BIND
}

// Guards the entry-time pass; constant-initialised, so it is ready before any entry.
constinit std::once_flag entry_binding;

// Binds the table as the library loads, on one thread, before the host can call the module
// entry.
[[maybe_unused]] const bool bound_at_load = (bind_host_functions(), true);

}  // namespace

void missing_host_function() noexcept {
  support::fatal("Node-API symbol has not been loaded");
}

void bind_at_module_entry() noexcept {
  std::call_once(entry_binding, bind_host_functions);
}

const NapiTable& host_napi() noexcept {
  return host_table;
}

const NapiTable& napi() noexcept {
#if QUILLBAR_FAULT_INJECTION
  return fault_gated_napi();
#else
  return host_table;
#endif
}

}  // namespace quillbar::binding
