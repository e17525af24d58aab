// Names of Win32 error codes, as Node's fs errors name them on Windows: each code maps to a
// POSIX error name, numbered as libuv numbers its errors on Windows (-4058 for ENOENT).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "listing/system_error.h"

namespace quillbar::listing {
namespace {

struct NamedError {
  DWORD error;
  SystemErrorName name;
};

constexpr SystemErrorName NOT_FOUND{"ENOENT", -4058, "no such file or directory"};
constexpr SystemErrorName NOT_A_DIRECTORY{"ENOTDIR", -4052, "not a directory"};
constexpr SystemErrorName ACCESS_DENIED{"EACCES", -4092, "permission denied"};
// libuv names a plain access denial EPERM, so a folder without read access gives the same code
// through fs as through the listing.
constexpr SystemErrorName NOT_PERMITTED{"EPERM", -4048, "operation not permitted"};
constexpr SystemErrorName OUT_OF_MEMORY{"ENOMEM", -4057, "not enough memory"};
constexpr SystemErrorName BUSY{"EBUSY", -4082, "resource busy or locked"};
constexpr SystemErrorName INVALID{"EINVAL", -4071, "invalid argument"};
constexpr SystemErrorName IO_ERROR{"EIO", -4070, "i/o error"};

// The errors that opening or enumerating a directory can give.
constexpr NamedError NAMED_ERRORS[] = {
    {ERROR_FILE_NOT_FOUND, NOT_FOUND},
    {ERROR_PATH_NOT_FOUND, NOT_FOUND},
    {ERROR_INVALID_NAME, NOT_FOUND},
    {ERROR_INVALID_DRIVE, NOT_FOUND},
    {ERROR_BAD_NETPATH, NOT_FOUND},
    {ERROR_BAD_NET_NAME, NOT_FOUND},
    {ERROR_BAD_PATHNAME, NOT_FOUND},
    {ERROR_NOT_READY, NOT_FOUND},
    {ERROR_DIRECTORY, NOT_A_DIRECTORY},
    {ERROR_ACCESS_DENIED, NOT_PERMITTED},
    {ERROR_NOACCESS, ACCESS_DENIED},
    {ERROR_CANT_ACCESS_FILE, ACCESS_DENIED},
    {ERROR_SHARING_VIOLATION, BUSY},
    {ERROR_LOCK_VIOLATION, BUSY},
    {ERROR_INVALID_PARAMETER, INVALID},
    {ERROR_CANT_RESOLVE_FILENAME, {"ELOOP", -4067, "too many symbolic links encountered"}},
    {ERROR_FILENAME_EXCED_RANGE, {"ENAMETOOLONG", -4064, "name too long"}},
    {ERROR_TOO_MANY_OPEN_FILES, {"EMFILE", -4066, "too many open files"}},
    {ERROR_NOT_ENOUGH_MEMORY, OUT_OF_MEMORY},
    {ERROR_OUTOFMEMORY, OUT_OF_MEMORY},
    {ERROR_NO_SYSTEM_RESOURCES, OUT_OF_MEMORY},
    {ERROR_CRC, IO_ERROR},
    {ERROR_IO_DEVICE, IO_ERROR},
    {ERROR_GEN_FAILURE, IO_ERROR},
};

}  // namespace

SystemErrorName describe_system_error(std::uint32_t error) noexcept {
  for (const NamedError& named : NAMED_ERRORS) {
    if (named.error == error) return named.name;
  }
  return {"UNKNOWN", UNKNOWN_NODE_ERRNO, "unknown error"};
}

std::uint32_t missing_path_error() noexcept {
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace quillbar::listing
