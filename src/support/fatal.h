// Ending the process on faults that cannot be reported to JavaScript: broken internal
// invariants and exhausted memory. The diagnostic goes to standard error; nothing unwinds.
#pragma once

#include <exception>
#include <string_view>

namespace quillbar::support {

// Writes "quillbar_native: fatal: {reason}" to standard error and aborts the process.
[[noreturn]] void fatal(std::string_view reason) noexcept;

// Builds of the tests, the fuzzers and the sanitizers define QUILLBAR_STRICT_CHECKS (see
// CMakeLists.txt). There, reaching a path that a proof rules out ends the process, and checks
// too costly for a shipped hot loop run; release builds keep the path's safe fallback.
#if defined(QUILLBAR_STRICT_CHECKS)
inline constexpr bool kStrictChecks = true;
#else
inline constexpr bool kStrictChecks = false;
#endif

// Ends the process when an internal invariant does not hold.
inline void check_invariant(bool holds, std::string_view what) noexcept {
  if (!holds) [[unlikely]]
    fatal(what);
}

// Runs `body`, turning any C++ exception (in practice only std::bad_alloc from the standard
// containers) into a fatal diagnostic, so that no exception ever leaves a host callback.
template <typename Body>
auto run_guarded(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& error) {
    fatal(error.what());
  } catch (...) {
    fatal("unexpected C++ exception");
  }
}

}  // namespace quillbar::support
