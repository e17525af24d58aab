// The export table: one row per JavaScript function of the module, filled while the library
// loads and only read afterwards.
#pragma once

#include <node_api.h>

#include <span>

#include "binding/call_error.h"

namespace quillbar::binding {

// One export: its property name (also the function's `name`) and the maker of its function.
struct ExportRegistration {
  const char* js_name;
  Result<napi_value> (*creator)(napi_env env);
};

// Appends a row; called only by static initialisers while the library loads.
void register_export(const char* js_name, Result<napi_value> (*creator)(napi_env env)) noexcept;

// The rows in registration order.
std::span<const ExportRegistration> export_table() noexcept;

// Creates the function for an export, named `js_name`, entering `callback`; on failure the
// reason names `native_name`.
Result<napi_value> create_export_function(napi_env env, std::string_view js_name,
                                          napi_callback callback, std::string_view native_name);

// Puts one function per row on `exports`. A failure does not stop the other rows; the first
// one is thrown after all rows were tried.
void register_exports(napi_env env, napi_value exports) noexcept;

}  // namespace quillbar::binding
