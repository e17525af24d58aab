// Directory enumeration on Windows. The root is resolved once to an absolute extended-length
// (\\?\) path and every child path is that path plus exact names, so depth is not limited by
// MAX_PATH; names are reported as UTF-8 with unpaired surrogates turned into U+FFFD, and
// addressed by their UTF-16 units.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "listing/dir_reader.h"
#include "support/utf8.h"

namespace quillbar::listing {
namespace {

// Name-surrogate bit of a reparse tag: set for symbolic links, junctions and mount points.
constexpr DWORD REPARSE_TAG_NAME_SURROGATE = 0x20000000;

// cFileName holds at most MAX_PATH units, NUL included.
constexpr std::size_t FIND_NAME_CAPACITY = MAX_PATH;

// Prefixes of the Win32 path forms: extended-length, device and the UNC form of both.
constexpr std::wstring_view EXTENDED_PREFIX = L"\\\\?\\";
constexpr std::wstring_view DEVICE_PREFIX = L"\\\\.\\";
constexpr std::wstring_view EXTENDED_UNC_PREFIX = L"\\\\?\\UNC\\";

// Closes a kernel handle when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) noexcept : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const noexcept { return handle_; }

 private:
  HANDLE handle_;
};

// Opens `path` for attribute queries only, following links, directories included.
ScopedHandle open_for_query(const std::wstring& path) noexcept {
  return ScopedHandle(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// `parent` and `name` joined by a backslash, unless `parent` already ends with a separator.
std::wstring join_path(std::wstring_view parent, std::wstring_view name) {
  std::wstring joined;
  joined.reserve(parent.size() + 1 + name.size());
  joined.append(parent);
  if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/') joined.push_back(L'\\');
  joined.append(name);
  return joined;
}

bool is_high_surrogate(char32_t unit) noexcept {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char32_t unit) noexcept {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Replaces `out` by the UTF-8 form of `name`; each unpaired surrogate becomes U+FFFD.
void wide_to_utf8(std::wstring_view name, std::string& out) {
  out.clear();
  for (std::size_t index = 0; index < name.size(); ++index) {
    char32_t unit = static_cast<char16_t>(name[index]);
    if (is_high_surrogate(unit) && index + 1 < name.size() &&
        is_low_surrogate(static_cast<char16_t>(name[index + 1]))) {
      const char32_t low = static_cast<char16_t>(name[++index]);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      unit = 0xFFFD;
    }
    support::append_utf8(out, unit);
  }
}

// The UTF-16 form of the UTF-8 root text; invalid bytes become U+FFFD as the system does.
std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int text_length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), text_length, nullptr, 0);
  if (wide_length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), text_length, wide.data(), wide_length) !=
      wide_length) {
    return std::nullopt;
  }
  return wide;
}

// `path` made absolute against the current directory and given the extended-length prefix,
// so that no later child path is cut at MAX_PATH. Only a path that already has that prefix,
// written with backslashes, is taken as it is: the system normalizes every other form, the
// device and extended forms written with forward slashes included, and keeps their prefix.
std::optional<std::wstring> extended_path(const std::wstring& path) {
  if (path.starts_with(EXTENDED_PREFIX)) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (written == 0 || written >= needed) return std::nullopt;
  full.resize(written);
  if (full.starts_with(EXTENDED_PREFIX)) return full;
  // The device form names the same objects; once normalized it can take the extended prefix,
  // which lifts the length limit.
  if (full.starts_with(DEVICE_PREFIX))
    return std::wstring(EXTENDED_PREFIX) + full.substr(DEVICE_PREFIX.size());
  if (full.starts_with(L"\\\\")) return std::wstring(EXTENDED_UNC_PREFIX) + full.substr(2);
  return std::wstring(EXTENDED_PREFIX) + full;
}

bool is_name_surrogate(DWORD attributes, DWORD reparse_tag) noexcept {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag & REPARSE_TAG_NAME_SURROGATE) != 0;
}

// A directory is what has the directory flag and is not itself a link.
EntryKind classify(DWORD attributes, DWORD reparse_tag) noexcept {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_name_surrogate(attributes, reparse_tag))
    return EntryKind::Directory;
  return EntryKind::File;
}

}  // namespace

class DirReader {
 public:
  DirReader() = default;
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;
  ~DirReader() { close(); }

  // Takes over the enumeration `find` of the extended-length `path`, whose first entry came
  // with FindFirstFileExW; the path buffer is reused.
  void open(const std::wstring& path, HANDLE find, const WIN32_FIND_DATAW& first) {
    path_.assign(path);
    find_ = find;
    data_ = first;
    first_pending_ = true;
  }
  void close() noexcept {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    find_ = INVALID_HANDLE_VALUE;
  }

  // Extended-length path of this directory.
  const std::wstring& path() const noexcept { return path_; }
  // Path of the entry that this directory lists under `native_name` (bytes of UTF-16 units).
  std::wstring entry_path(std::string_view native_name) const {
    std::wstring name(native_name.size() / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), native_name.data(), name.size() * sizeof(wchar_t));
    return join_path(path_, name);
  }
  std::wstring_view current_name() const noexcept {
    return std::wstring_view(data_.cFileName, wcsnlen(data_.cFileName, FIND_NAME_CAPACITY));
  }
  const WIN32_FIND_DATAW& current() const noexcept { return data_; }
  std::string& name_buffer() noexcept { return name_utf8_; }
  Shortage shortage() const noexcept { return shortage_; }
  void note_shortage(Shortage met) noexcept { shortage_ = first_shortage(shortage_, met); }

  // Moves to the next entry; the first one came with FindFirstFileExW.
  bool advance() noexcept {
    if (first_pending_) {
      first_pending_ = false;
      return true;
    }
    // ERROR_NO_MORE_FILES is the normal end; any other failure ends the directory as well.
    return FindNextFileW(find_, &data_) != 0;
  }

 private:
  std::wstring path_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool first_pending_ = false;
  std::string name_utf8_;
  Shortage shortage_ = Shortage::None;
};

void DirReaderDeleter::operator()(DirReader* reader) const noexcept {
  delete reader;
}

namespace {

// Starts in `reader` the enumeration of the directory at the extended-length `path`; on
// failure, the error of FindFirstFileExW stays the thread's last error.
bool open_enumeration(DirReader& reader, const std::wstring& path) {
  WIN32_FIND_DATAW first{};
  const std::wstring pattern = join_path(path, L"*");
  // Basic information level: no short names. ERROR_FILE_NOT_FOUND (no entries at all) and
  // every other failure both leave the directory out.
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_TOO_MANY_OPEN_FILES) {
      reader.note_shortage(Shortage::ProcessDescriptors);
    } else if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
               error == ERROR_NO_SYSTEM_RESOURCES) {
      reader.note_shortage(Shortage::KernelMemory);
    }
    SetLastError(error);
    return false;
  }
  reader.open(path, find, first);
  return true;
}

// Why the root at `path` could not be enumerated, FindFirstFileExW having failed with
// `find_error`: the search pattern hides whether the root is missing, a file or an empty
// directory (a drive's root has not even "." and ".."), so its attributes tell. 0 for an
// empty directory.
DWORD root_failure(const std::wstring& path, DWORD find_error) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error != 0 ? error : find_error;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  return find_error == ERROR_FILE_NOT_FOUND ? 0 : find_error;
}

// `path` without its last name: "\\?\C:\a\b" gives "\\?\C:\a", and a volume's root gives
// nothing. Only the extended forms that GetFinalPathNameByHandleW returns are taken apart.
std::optional<std::wstring> parent_path(const std::wstring& path) {
  std::size_t volume_end = std::wstring::npos;
  if (path.starts_with(EXTENDED_UNC_PREFIX)) {
    // \\?\UNC\server\share\: the share is the volume.
    const std::size_t server_end = path.find(L'\\', EXTENDED_UNC_PREFIX.size());
    if (server_end != std::wstring::npos) volume_end = path.find(L'\\', server_end + 1);
  } else if (path.starts_with(EXTENDED_PREFIX)) {
    volume_end = path.find(L'\\', EXTENDED_PREFIX.size());
  }
  if (volume_end == std::wstring::npos) return std::nullopt;
  std::size_t end = path.size();
  while (end > volume_end + 1 && path[end - 1] == L'\\') --end;
  const std::size_t cut = path.rfind(L'\\', end - 1);
  if (cut == std::wstring::npos || cut < volume_end || end <= volume_end + 1) return std::nullopt;
  // The volume's root keeps its separator: "\\?\C:" alone names the device, not the folder.
  return path.substr(0, cut == volume_end ? cut + 1 : cut);
}

// The identity of the object at `path`: volume serial and file id.
std::optional<DirIdentity> identity_at(const std::wstring& path) {
  const ScopedHandle self = open_for_query(path);
  if (!self.valid()) return std::nullopt;
  // The 128-bit file id: the 64-bit file index is not unique on ReFS, and a false match with an
  // ancestor would leave a whole subtree out.
  FILE_ID_INFO id_info{};
  if (GetFileInformationByHandleEx(self.get(), FileIdInfo, &id_info, sizeof(id_info)) != 0) {
    static_assert(sizeof(id_info.FileId.Identifier) == 2 * sizeof(std::uint64_t));
    DirIdentity identity{id_info.VolumeSerialNumber, 0, 0};
    std::memcpy(&identity.object, id_info.FileId.Identifier, sizeof(identity.object));
    std::memcpy(&identity.object_high, id_info.FileId.Identifier + sizeof(identity.object),
                sizeof(identity.object_high));
    return identity;
  }
  // Systems before Windows 8 do not know the information class, and some file systems do not
  // answer it; they have the 64-bit index only.
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION &&
      error != ERROR_NOT_SUPPORTED) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(self.get(), &info) == 0) return std::nullopt;
  const std::uint64_t file_index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return DirIdentity{info.dwVolumeSerialNumber, file_index, 0};
}

}  // namespace

DirReaderPtr make_dir_reader() {
  return DirReaderPtr(new DirReader());
}

// The root's extended-length path, made absolute against the current directory of the moment
// the listing was asked for, or the error that prevented it.
class RootAnchor {
 public:
  explicit RootAnchor(std::string_view root) {
    const std::optional<std::wstring> wide = utf8_to_wide(root);
    if (!wide) {
      error_ = ERROR_INVALID_NAME;
      return;
    }
    std::optional<std::wstring> extended = extended_path(*wide);
    if (!extended) {
      error_ = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_NAME;
      return;
    }
    path_ = std::move(*extended);
  }

  const std::wstring& path() const noexcept { return path_; }
  // Why no path could be made; 0 when it was.
  DWORD error() const noexcept { return error_; }

 private:
  std::wstring path_;
  DWORD error_ = 0;
};

void RootAnchorDeleter::operator()(RootAnchor* anchor) const noexcept {
  delete anchor;
}

RootAnchorPtr anchor_root(std::string_view root) {
  return RootAnchorPtr(new RootAnchor(root));
}

RootOpen open_root_dir(DirReader& reader, const RootAnchor& anchor) {
  if (anchor.error() != 0) return RootOpen{false, anchor.error()};
  if (open_enumeration(reader, anchor.path())) return RootOpen{true, 0};
  const DWORD find_error = GetLastError();
  if (reader.shortage() != Shortage::None) return RootOpen{false, find_error};
  return RootOpen{false, root_failure(anchor.path(), find_error)};
}

bool open_child_dir(DirReader& parent, std::string_view native_name, DirReader& child) {
  return open_enumeration(child, parent.entry_path(native_name));
}

void close_dir(DirReader& reader) noexcept {
  reader.close();
}

// The root's final path, links and junctions resolved, names the folders that really hold it;
// each is then identified as the walk identifies the folders it enters.
std::size_t enclosing_identities(DirReader& root, std::span<DirIdentity> out) {
  const ScopedHandle self = open_for_query(root.path());
  if (!self.valid()) return 0;
  const DWORD needed = GetFinalPathNameByHandleW(self.get(), nullptr, 0, FILE_NAME_NORMALIZED);
  if (needed == 0) return 0;
  std::wstring path(needed, L'\0');
  const DWORD written =
      GetFinalPathNameByHandleW(self.get(), path.data(), needed, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= needed) return 0;
  path.resize(written);
  std::size_t found = 0;
  for (std::optional<std::wstring> up = parent_path(path); up && found < out.size();
       up = parent_path(*up)) {
    const std::optional<DirIdentity> identity = identity_at(*up);
    if (!identity) break;
    out[found++] = *identity;
  }
  return found;
}

Shortage reader_shortage(const DirReader& reader) noexcept {
  return reader.shortage();
}

bool read_entry(DirReader& reader, DirEntry& entry) {
  if (!reader.advance()) return false;
  const WIN32_FIND_DATAW& data = reader.current();
  const std::wstring_view wide_name = reader.current_name();
  wide_to_utf8(wide_name, reader.name_buffer());
  entry.name = reader.name_buffer();
  entry.native_name = std::string_view(reinterpret_cast<const char*>(wide_name.data()),
                                       wide_name.size() * sizeof(wchar_t));
  // dwReserved0 holds the reparse tag when the reparse-point flag is set.
  const DWORD reparse_tag =
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
  entry.kind = is_name_surrogate(data.dwFileAttributes, reparse_tag)
                   ? EntryKind::Unresolved
                   : classify(data.dwFileAttributes, reparse_tag);
  return true;
}

std::optional<EntryKind> follow_entry(DirReader& reader, std::string_view native_name) {
  const ScopedHandle target = open_for_query(reader.entry_path(native_name));
  if (!target.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(target.get(), &info) == 0) return std::nullopt;
  DWORD reparse_tag = 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag_info{};
    if (GetFileInformationByHandleEx(target.get(), FileAttributeTagInfo, &tag_info,
                                     sizeof(tag_info)) == 0) {
      return std::nullopt;
    }
    reparse_tag = tag_info.ReparseTag;
  }
  return classify(info.dwFileAttributes, reparse_tag);
}

std::optional<DirIdentity> dir_identity(DirReader& reader) {
  return identity_at(reader.path());
}

}  // namespace quillbar::listing
