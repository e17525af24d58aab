// Host symbol lookup on Windows: the exports of the process's executable module.
#include <windows.h>

#include "binding/host_symbols.h"
#include "support/fatal.h"

namespace quillbar::binding {

void* open_host_executable() noexcept {
  // The executable module's handle is not reference counted and needs no release.
  HMODULE host = GetModuleHandleW(nullptr);
  if (host == nullptr) support::fatal("cannot obtain the host executable");
  return host;
}

void* find_host_symbol(void* host, const char* name) noexcept {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(host), name));
}

}  // namespace quillbar::binding
