// The line hash key from the Windows system generator. bcrypt.dll is a static import of the
// module, so the loader has loaded it before the module's initialisers ask it for bytes.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "diff/line_hash.h"

namespace quillbar::diff {

LineHashKey draw_line_hash_key() noexcept {
  LineHashKey key;
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&key), sizeof key,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return fallback_line_hash_key();
  return key;
}

}  // namespace quillbar::diff
