// The export table and the module entry's registration loop.
#include "binding/export_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "binding/napi_table.h"
#include "binding/sentences.h"
#include "support/fatal.h"

namespace quillbar::binding {
namespace {

// Room for the module's exports; registering more is an internal fault.
constexpr std::size_t EXPORT_CAPACITY = 4;

struct ExportTable {
  std::array<ExportRegistration, EXPORT_CAPACITY> rows{};
  std::size_t count = 0;
};

// Constant-initialised, so it is ready before any static initialiser registers a row.
constinit ExportTable table;

}  // namespace

void register_export(const char* js_name, Result<napi_value> (*creator)(napi_env env)) noexcept {
  support::check_invariant(table.count < EXPORT_CAPACITY, "export table is full");
  table.rows[table.count++] = ExportRegistration{js_name, creator};
}

std::span<const ExportRegistration> export_table() noexcept {
  return {table.rows.data(), table.count};
}

Result<napi_value> create_export_function(napi_env env, std::string_view js_name,
                                          napi_callback callback, std::string_view native_name) {
  napi_value function = nullptr;
  napi_status created =
      napi().create_function(env, js_name.data(), js_name.size(), callback, nullptr, &function);
  if (created != napi_ok) return CallError(created, sentence::function_registration(native_name));
  return function;
}

void register_exports(napi_env env, napi_value exports) noexcept {
  support::run_guarded([&] {
    // The first failure is thrown only after every row was tried: a pending exception would
    // make the host refuse to set the remaining exports.
    std::optional<CallError> first_failure;
    auto keep_first = [&](CallError error) {
      if (!first_failure) first_failure.emplace(std::move(error));
    };
    for (const ExportRegistration& row : export_table()) {
      auto function = row.creator(env);
      if (!function.ok()) {
        keep_first(std::move(function).error());
        continue;
      }
      napi_status set = napi().set_named_property(env, exports, row.js_name, function.value());
      if (set != napi_ok) keep_first(CallError(set, sentence::export_registration(row.js_name)));
    }
    if (first_failure) throw_call_error(env, std::move(*first_failure));
  });
}

}  // namespace quillbar::binding
