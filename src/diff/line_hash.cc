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

// The clocks and the addresses of a stack slot and of
// this function, which differ between processes where addresses are randomised. Weak against
// someone who can watch the process, but the identity map's probe budget bounds the cost of
// collisions with any key.
LineHashKey fallback_line_hash_key() noexcept {
  const int stack_slot = 0;
  const auto now = [](auto clock) {
    return static_cast<std::uint64_t>(clock.now().time_since_epoch().count());
  };
  const LineHashKey mixer{now(std::chrono::steady_clock{}), now(std::chrono::system_clock{})};
  const std::uint64_t addresses[2] = {reinterpret_cast<std::uintptr_t>(&stack_slot),
                                      reinterpret_cast<std::uintptr_t>(&fallback_line_hash_key)};
  const std::string_view bytes(reinterpret_cast<const char*>(addresses), sizeof addresses);
  return {sip_hash<2, 4>(bytes, mixer), sip_hash<2, 4>(bytes, {mixer.high, mixer.low})};
}

}  // namespace quillbar::diff
