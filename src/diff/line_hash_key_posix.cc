// The line hash key from the POSIX random source: getentropy, which on Linux reads the
// kernel's generator through getrandom and opens no file.
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>  // getentropy is declared here on macOS, in unistd.h elsewhere
#endif

#include "diff/line_hash.h"

namespace quillbar::diff {

LineHashKey draw_line_hash_key() noexcept {
  LineHashKey key;
  if (getentropy(&key, sizeof key) != 0) return fallback_line_hash_key();
  return key;
}

}  // namespace quillbar::diff
