// Host symbol lookup on POSIX systems: the running program's global symbol scope.
#include <dlfcn.h>

#include "binding/host_symbols.h"
#include "support/fatal.h"

namespace quillbar::binding {

void* open_host_executable() noexcept {
  // A null file name yields the main program. The extra reference this takes is never
  // dropped, which is harmless: the main program lives as long as the process.
  void* host = dlopen(nullptr, RTLD_LAZY);
  if (host == nullptr) support::fatal("cannot obtain the host executable");
  return host;
}

void* find_host_symbol(void* host, const char* name) noexcept {
  return dlsym(host, name);
}

}  // namespace quillbar::binding
