// The module entry's binding pass, run by several threads at once as environments on several
// threads enter the module together. The host is a fake whose napi_get_undefined is missing
// while the library loads and appears afterwards, so the entry pass has an entry to write. Run
// under ThreadSanitizer (scripts/tsan.sh), a write that is not synchronised fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "binding/host_symbols.h"
#include "binding/napi_table.h"

namespace {

std::atomic<bool> undefined_available{false};

napi_status fake_get_undefined(napi_env, napi_value* result) {
  *result = nullptr;
  return napi_ok;
}

}  // namespace

namespace quillbar::binding {

void* open_host_executable() noexcept {
  return nullptr;
}

// Every symbol is absent but napi_get_undefined, once the test makes it available.
void* find_host_symbol(void*, const char* name) noexcept {
  if (std::strcmp(name, "napi_get_undefined") != 0 || !undefined_available.load()) return nullptr;
  return reinterpret_cast<void*>(&fake_get_undefined);
}

}  // namespace quillbar::binding

namespace quillbar::binding {
namespace {

TEST(EntryBinding, EnvironmentsEnteringTogetherBindAMissingSymbolOnce) {
  undefined_available.store(true);
  constexpr int ENVIRONMENTS = 4;
  std::atomic<int> waiting{ENVIRONMENTS};
  std::vector<std::thread> threads;
  std::atomic<int> bound{0};
  for (int index = 0; index < ENVIRONMENTS; ++index) {
    threads.emplace_back([&] {
      // Start together, so that the passes overlap.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      bind_at_module_entry();
      if (napi().get_undefined == &fake_get_undefined) bound.fetch_add(1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bound.load(), ENVIRONMENTS);
}

}  // namespace
}  // namespace quillbar::binding
