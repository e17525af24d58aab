// The benchmark's floor addon. diffFloor does what any implementation of diffSnapshots must
// do and nothing more: it asks the host whether the two strings are equal (which needs no copy
// of them); otherwise it reads both with the two calls each (length, then write), finds their
// common prefix and suffix (any diff must compare them, whatever their lengths), writes a result
// text into its own buffer and returns the result object with that text as a string of the same
// kind (one-byte when ASCII, else from UTF-8). The text itself is handed in (the addon's own
// answer for the case), so the floor's string costs what the addon's costs. lcsLength reads both
// strings as diffFloor does and returns the length of a longest common subsequence of their
// lines, from the bit-parallel pass that bounds any minimal diff of unlike texts. walkFloor runs
// the minimal walker; walkCore runs the module's own walk and sort, both synchronously on the
// calling thread. walkFloorAsync runs the minimal walker on the host's worker pool and makes
// the array in the completion, as the module must. Every Node-API status is checked; a failure
// throws (or rejects, in a completion).
#include <node_api.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "lcs_floor.h"
#include "listing/walk.h"
#include "walk_floor.h"

namespace {

#define FLOOR_CHECK(call)                              \
  do {                                                 \
    if ((call) != napi_ok) {                           \
      napi_throw_error(env, nullptr, #call " failed"); \
      return nullptr;                                  \
    }                                                  \
  } while (0)

// A string argument read as the module reads one: its UTF-8 length, then its bytes.
struct ReadText {
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
};

bool read_text(napi_env env, napi_value value, ReadText& out) {
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  out.bytes = std::make_unique_for_overwrite<char[]>(length + 1);
  return napi_get_value_string_utf8(env, value, out.bytes.get(), length + 1, &out.length) ==
         napi_ok;
}

// Bytes compared per memcmp call before the first block that differs is searched byte by byte:
// large enough that the call's own cost vanishes, small enough that the search stays short.
constexpr std::size_t COMPARE_BLOCK = 256;

// The length of the longest common prefix of a and b, both at least `limit` bytes long.
std::size_t common_prefix(const char* a, const char* b, std::size_t limit) {
  std::size_t at = 0;
  while (at + COMPARE_BLOCK <= limit && std::memcmp(a + at, b + at, COMPARE_BLOCK) == 0)
    at += COMPARE_BLOCK;
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// The length of the longest common suffix of the `limit` bytes that end at a_end and b_end.
std::size_t common_suffix(const char* a_end, const char* b_end, std::size_t limit) {
  std::size_t at = 0;
  while (at + COMPARE_BLOCK <= limit &&
         std::memcmp(a_end - at - COMPARE_BLOCK, b_end - at - COMPARE_BLOCK, COMPARE_BLOCK) == 0)
    at += COMPARE_BLOCK;
  while (at < limit &&
         a_end[-1 - static_cast<std::ptrdiff_t>(at)] == b_end[-1 - static_cast<std::ptrdiff_t>(at)])
    ++at;
  return at;
}

// Whether two texts differ, found as a diff must find it: their common prefix, then the common
// suffix of what is left, read whatever their lengths.
bool texts_differ(const ReadText& old_text, const ReadText& new_text) {
  const std::size_t shorter = std::min(old_text.length, new_text.length);
  const std::size_t prefix = common_prefix(old_text.bytes.get(), new_text.bytes.get(), shorter);
  const std::size_t suffix =
      common_suffix(old_text.bytes.get() + old_text.length, new_text.bytes.get() + new_text.length,
                    shorter - prefix);
  return prefix + suffix != old_text.length || old_text.length != new_text.length;
}

bool set_field(napi_env env, napi_value object, const char* name, napi_value value) {
  return napi_set_named_property(env, object, name, value) == napi_ok;
}

// diffFloor(oldText, newText, textBytes: Buffer, textIsAscii, added, removed)
napi_value diff_floor(napi_env env, napi_callback_info info) {
  std::size_t argc = 6;
  napi_value argv[6] = {};
  FLOOR_CHECK(napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
  // Equal strings need not be read: the host compares them in place.
  bool equal = false;
  FLOOR_CHECK(napi_strict_equals(env, argv[0], argv[1], &equal));
  ReadText old_text;
  ReadText new_text;
  bool changed = false;
  if (!equal) {
    FLOOR_CHECK(read_text(env, argv[0], old_text) ? napi_ok : napi_string_expected);
    FLOOR_CHECK(read_text(env, argv[1], new_text) ? napi_ok : napi_string_expected);
    changed = texts_differ(old_text, new_text);
  }
  void* answer = nullptr;
  std::size_t text_length = 0;
  FLOOR_CHECK(napi_get_buffer_info(env, argv[2], &answer, &text_length));
  bool ascii = false;
  FLOOR_CHECK(napi_get_value_bool(env, argv[3], &ascii));
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  FLOOR_CHECK(napi_get_value_uint32(env, argv[4], &added));
  FLOOR_CHECK(napi_get_value_uint32(env, argv[5], &removed));
  // Any implementation writes its text somewhere before the host copies it; a copy is the
  // cheapest way to write it.
  auto text = std::make_unique_for_overwrite<char[]>(text_length + 1);
  if (text_length != 0) std::memcpy(text.get(), answer, text_length);
  old_text.bytes.reset();
  new_text.bytes.reset();

  napi_value object = nullptr;
  napi_value text_value = nullptr;
  napi_value added_value = nullptr;
  napi_value removed_value = nullptr;
  napi_value changed_value = nullptr;
  FLOOR_CHECK(napi_create_object(env, &object));
  FLOOR_CHECK(ascii ? napi_create_string_latin1(env, text.get(), text_length, &text_value)
                    : napi_create_string_utf8(env, text.get(), text_length, &text_value));
  FLOOR_CHECK(napi_create_uint32(env, added, &added_value));
  FLOOR_CHECK(napi_create_uint32(env, removed, &removed_value));
  FLOOR_CHECK(napi_get_boolean(env, changed, &changed_value));
  FLOOR_CHECK(set_field(env, object, "text", text_value) ? napi_ok : napi_generic_failure);
  FLOOR_CHECK(set_field(env, object, "added", added_value) ? napi_ok : napi_generic_failure);
  FLOOR_CHECK(set_field(env, object, "removed", removed_value) ? napi_ok : napi_generic_failure);
  FLOOR_CHECK(set_field(env, object, "changed", changed_value) ? napi_ok : napi_generic_failure);
  return object;
}

// The listed paths as an array (wantList true) or their count, for a listing of `count` paths
// whose path `index` is path(index).
template <typename PathAt>
napi_value listing_result(napi_env env, bool want_list, std::size_t count, PathAt path) {
  napi_value result = nullptr;
  if (!want_list) {
    FLOOR_CHECK(napi_create_uint32(env, static_cast<std::uint32_t>(count), &result));
    return result;
  }
  FLOOR_CHECK(napi_create_array_with_length(env, count, &result));
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view text = path(index);
    napi_value element = nullptr;
    // An ASCII path becomes a one-byte string without decoding, the cheapest way to make it.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    FLOOR_CHECK(ascii ? napi_create_string_latin1(env, text.data(), text.size(), &element)
                      : napi_create_string_utf8(env, text.data(), text.size(), &element));
    FLOOR_CHECK(napi_set_element(env, result, static_cast<std::uint32_t>(index), element));
  }
  return result;
}

// walkFloor(root, wantList, identify) and walkCore(root, wantList): the files, or how many
// there are.
template <bool Core>
napi_value walk(napi_env env, napi_callback_info info) {
  std::size_t argc = 3;
  napi_value argv[3] = {};
  FLOOR_CHECK(napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
  ReadText root;
  FLOOR_CHECK(read_text(env, argv[0], root) ? napi_ok : napi_string_expected);
  bool want_list = false;
  FLOOR_CHECK(napi_get_value_bool(env, argv[1], &want_list));
  if constexpr (Core) {
    const quillbar::listing::ProjectListing listing =
        quillbar::listing::list_project_paths(std::string_view(root.bytes.get(), root.length));
    const quillbar::listing::ListedPaths& paths = listing.paths;
    return listing_result(env, want_list, paths.size(),
                          [&paths](std::size_t index) { return paths.path(index); });
  } else {
    bool identify = false;
    napi_valuetype identify_type = napi_undefined;
    FLOOR_CHECK(napi_typeof(env, argv[2], &identify_type));
    if (identify_type == napi_boolean) FLOOR_CHECK(napi_get_value_bool(env, argv[2], &identify));
    bench_floor::FloorListing listing;
    bench_floor::walk_floor(root.bytes.get(), listing, identify);
    return listing_result(env, want_list, listing.entries.size(),
                          [&listing](std::size_t index) { return listing.path(index); });
  }
}

// lcsLength(oldText, newText): the LCS length of their lines.
napi_value lcs_length(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value argv[2] = {};
  FLOOR_CHECK(napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
  ReadText old_text;
  ReadText new_text;
  FLOOR_CHECK(read_text(env, argv[0], old_text) ? napi_ok : napi_string_expected);
  FLOOR_CHECK(read_text(env, argv[1], new_text) ? napi_ok : napi_string_expected);
  const std::uint64_t length =
      bench_floor::lcs_length(std::string_view(old_text.bytes.get(), old_text.length),
                              std::string_view(new_text.bytes.get(), new_text.length));
  napi_value result = nullptr;
  FLOOR_CHECK(napi_create_double(env, static_cast<double>(length), &result));
  return result;
}

// walkFloorAsync(root): a Promise of the files, walked by the C walker (with identities) on
// the host's worker pool and made into an array on the main thread when the work completes,
// the way the module must hand a listing over.
struct AsyncWalk {
  ReadText root;
  bench_floor::FloorListing listing;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
};

void async_walk_execute(napi_env, void* data) {
  auto* walk = static_cast<AsyncWalk*>(data);
  bench_floor::walk_floor(walk->root.bytes.get(), walk->listing, true);
}

void async_walk_complete(napi_env env, napi_status status, void* data) {
  std::unique_ptr<AsyncWalk> walk(static_cast<AsyncWalk*>(data));
  const bench_floor::FloorListing& listing = walk->listing;
  napi_value array =
      status == napi_ok
          ? listing_result(env, true, listing.entries.size(),
                           [&listing](std::size_t index) { return listing.path(index); })
          : nullptr;
  if (array != nullptr) {
    napi_resolve_deferred(env, walk->deferred, array);
  } else {
    napi_value error = nullptr;
    napi_value message = nullptr;
    if (napi_create_string_utf8(env, "walkFloorAsync failed", NAPI_AUTO_LENGTH, &message) ==
            napi_ok &&
        napi_create_error(env, nullptr, message, &error) == napi_ok)
      napi_reject_deferred(env, walk->deferred, error);
  }
  napi_delete_async_work(env, walk->work);
}

napi_value walk_floor_async(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value root = nullptr;
  FLOOR_CHECK(napi_get_cb_info(env, info, &argc, &root, nullptr, nullptr));
  auto walk = std::make_unique<AsyncWalk>();
  FLOOR_CHECK(read_text(env, root, walk->root) ? napi_ok : napi_string_expected);
  napi_value promise = nullptr;
  napi_value name = nullptr;
  FLOOR_CHECK(napi_create_promise(env, &walk->deferred, &promise));
  FLOOR_CHECK(napi_create_string_utf8(env, "walkFloorAsync", NAPI_AUTO_LENGTH, &name));
  FLOOR_CHECK(napi_create_async_work(env, nullptr, name, async_walk_execute, async_walk_complete,
                                     walk.get(), &walk->work));
  FLOOR_CHECK(napi_queue_async_work(env, walk->work));
  walk.release();
  return promise;
}

napi_value init(napi_env env, napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"diffFloor", nullptr, diff_floor, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"walkFloor", nullptr, walk<false>, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"walkCore", nullptr, walk<true>, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"lcsLength", nullptr, lcs_length, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"walkFloorAsync", nullptr, walk_floor_async, nullptr, nullptr, nullptr, napi_default,
       nullptr},
  };
  FLOOR_CHECK(napi_define_properties(env, exports, 5, properties));
  return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, init)
