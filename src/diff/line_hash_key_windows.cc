// The line hash key from the Windows system generator, through RtlGenRandom (advapi32's
// SystemFunction036), which Node.js's own event loop library draws its random bytes from. The
// module imports it, so the loader has loaded it before the module's initialisers ask it for
// bytes.
#include <windows.h>
// windows.h first: ntsecapi.h needs its types.
#include <ntsecapi.h>

#include "diff/line_hash.h"

namespace quillbar::diff {

LineHashKey draw_line_hash_key() noexcept {
  LineHashKey key;
  if (!RtlGenRandom(&key, sizeof key)) return fallback_line_hash_key();
  return key;
}

}  // namespace quillbar::diff
