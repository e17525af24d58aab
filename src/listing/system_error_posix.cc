// Names of errno values. libuv numbers an error on POSIX as the negated errno, so Node's errno
// follows from the native one; the descriptions are libuv's, which Node's fs messages use.
#include <cerrno>

#include "listing/system_error.h"

namespace quillbar::listing {
namespace {

struct NamedError {
  int error;
  std::string_view code;
  std::string_view description;
};

// The errors that opening, reading or identifying a directory can give.
constexpr NamedError NAMED_ERRORS[] = {
    {ENOENT, "ENOENT", "no such file or directory"},
    {ENOTDIR, "ENOTDIR", "not a directory"},
    {EACCES, "EACCES", "permission denied"},
    {EPERM, "EPERM", "operation not permitted"},
    {ELOOP, "ELOOP", "too many symbolic links encountered"},
    {ENAMETOOLONG, "ENAMETOOLONG", "name too long"},
    {EIO, "EIO", "i/o error"},
    {EINVAL, "EINVAL", "invalid argument"},
    {EBUSY, "EBUSY", "resource busy or locked"},
    {ENXIO, "ENXIO", "no such device or address"},
    {ENODEV, "ENODEV", "no such device"},
    {EOVERFLOW, "EOVERFLOW", "value too large for defined data type"},
    {EMFILE, "EMFILE", "too many open files"},
    {ENFILE, "ENFILE", "file table overflow"},
    {ENOMEM, "ENOMEM", "not enough memory"},
    {EINTR, "EINTR", "interrupted system call"},
    {EAGAIN, "EAGAIN", "resource temporarily unavailable"},
    {ETIMEDOUT, "ETIMEDOUT", "connection timed out"},
    {ENOSYS, "ENOSYS", "function not implemented"},
    {EBADF, "EBADF", "bad file descriptor"},
};

}  // namespace

SystemErrorName describe_system_error(std::uint32_t error) noexcept {
  for (const NamedError& named : NAMED_ERRORS) {
    if (static_cast<std::uint32_t>(named.error) == error)
      return {named.code, -named.error, named.description};
  }
  return {"UNKNOWN", UNKNOWN_NODE_ERRNO, "unknown error"};
}

std::uint32_t missing_path_error() noexcept {
  return ENOENT;
}

}  // namespace quillbar::listing
