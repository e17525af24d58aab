// The system's own words for a file system error, in the form that Node's fs errors use: the
// error's name (`code`), libuv's number for it (`errno`) and its short description. Native
// error numbers are errno values on POSIX and Win32 error codes on Windows.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillbar::listing {

// libuv's number for an error it cannot name, the same on every platform.
inline constexpr std::int32_t UNKNOWN_NODE_ERRNO = -4094;

struct SystemErrorName {
  // "ENOENT", "ENOTDIR", ... or "UNKNOWN" for errors this table does not name.
  std::string_view code;
  // The number Node's fs errors carry for `code` on this platform (negative).
  std::int32_t node_errno = 0;
  // Such as "no such file or directory".
  std::string_view description;
};

// The name of the native error `error`.
SystemErrorName describe_system_error(std::uint32_t error) noexcept;

// The native error of a path that names nothing (ENOENT).
std::uint32_t missing_path_error() noexcept;

}  // namespace quillbar::listing
