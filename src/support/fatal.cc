// The one place that ends the process on an internal fault.
#include "support/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace quillbar::support {

void fatal(std::string_view reason) noexcept {
  // Plain stdio: no allocation, so this works even when memory is exhausted.
  std::fputs("quillbar_native: fatal: ", stderr);
  std::fwrite(reason.data(), 1, reason.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quillbar::support
