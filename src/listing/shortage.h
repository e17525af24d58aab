// What a listing ran out of. A directory that could not be opened or read because the process
// or the system lacked a resource is not absent, so such a listing is incomplete and is never
// passed off as whole; every other failure only leaves entries out.
#pragma once

#include <cstdint>

namespace quillbar::listing {

enum class Shortage : std::uint8_t {
  None,
  // The process's descriptor limit (EMFILE, or too many open files on Windows).
  ProcessDescriptors,
  // The system's table of open files (ENFILE).
  SystemDescriptors,
  // Kernel memory or system resources (ENOMEM).
  KernelMemory,
};

// The first shortage met wins; later ones add nothing.
constexpr Shortage first_shortage(Shortage recorded, Shortage met) noexcept {
  return recorded != Shortage::None ? recorded : met;
}

}  // namespace quillbar::listing
