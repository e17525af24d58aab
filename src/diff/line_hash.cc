// The process's line hash key. It is set by the library's static initialisation, which runs
// before the loader hands the module to the host and so before any call on any thread, and it
// is const from then on: every call reads the same key and no call can change it. Nothing of
// one call reaches the next through it, since results never depend on the key.
#include "diff/line_hash.h"

#include <chrono>

namespace quillbar::diff {

namespace {

const LineHashKey PROCESS_KEY = draw_line_hash_key();

}  // namespace

const LineHashKey& process_line_hash_key() noexcept {
  return PROCESS_KEY;
}

// Each part of the key is SipHash, keyed by the two clocks, of the addresses of a stack slot and
// of this function, which differ between processes where addresses are randomised, and of the
// part's number. Weak against someone who can watch the process, but the identity map's probe
// budget bounds the cost of collisions under any key.
LineHashKey fallback_line_hash_key() noexcept {
  const int stack_slot = 0;
  const auto now = [](auto clock) {
    return static_cast<std::uint64_t>(clock.now().time_since_epoch().count());
  };
  const LineHashKey clocks{0, now(std::chrono::steady_clock{}), now(std::chrono::system_clock{})};
  const auto part = [&](std::uint64_t number) {
    const std::uint64_t words[3] = {reinterpret_cast<std::uintptr_t>(&stack_slot),
                                    reinterpret_cast<std::uintptr_t>(&fallback_line_hash_key),
                                    number};
    return sip_hash<2, 4>({reinterpret_cast<const char*>(words), sizeof words}, clocks);
  };
  return {part(0), part(1), part(2)};
}

}  // namespace quillbar::diff
