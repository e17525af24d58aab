// Every sentence the module's failures carry as their `message`, in one place: fixed ones as
// constants, those that name a value, field or index as functions that fill it in. The texts
// are part of the module's interface; tests assert them exactly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbar::binding::sentence {

// ---- calls and arguments ------------------------------------------------------------------
inline constexpr std::string_view CALL_SET_UP = "Failed to initialize the native function call";
// The type check of an argument that may be absent (`undefined` or `null`) failed.
inline constexpr std::string_view OPTIONAL_ARG_TYPE =
    "Failed to convert the JavaScript value into an optional value";
inline constexpr std::string_view PROPERTY_LOOKUP = "Failed to read a named property";
inline constexpr std::string_view GLOBAL_LOOKUP = "Get global object from Env failed";
inline constexpr std::string_view RECEIVER_LOOKUP = "Get raw this failed";
// Taking a reference to a thrown value failed; under Node-API 8 it does for every primitive
// but a Symbol.
inline constexpr std::string_view EXCEPTION_REFERENCE = "Create Error reference failed";

inline std::string string_conversion(std::string_view description) {
  return "Failed to convert JavaScript value `" + std::string(description) + "` into a string";
}
inline std::string string_reread(std::string_view description) {
  return "Failed to re-read JavaScript value `" + std::string(description) + "` as a string";
}
inline std::string number_conversion(std::string_view kind_name) {
  return "Failed to convert a value of kind " + std::string(kind_name) +
         " into an unsigned 32-bit integer";
}
inline std::string invalid_utf8(std::string_view detail) {
  return "Failed to read utf8 string, " + std::string(detail);
}

// ---- results ------------------------------------------------------------------------------
inline constexpr std::string_view STRING_RESULT =
    "Failed to convert a native string into a JavaScript string";
inline constexpr std::string_view NUMBER_RESULT =
    "Failed to convert an unsigned 32-bit integer into a JavaScript number";
inline constexpr std::string_view BOOLEAN_RESULT =
    "Failed to convert a boolean into a JavaScript boolean";
inline constexpr std::string_view RESULT_ARRAY = "Failed to create the result array";

inline std::string nul_in_name(std::size_t position) {
  return "nul byte found in provided data at position: " + std::to_string(position);
}
inline std::string field_set(std::string_view field) {
  return "Failed to set property with field `" + std::string(field) + "`";
}
inline std::string element_set(std::size_t index) {
  return "Failed to set element with index `" + std::to_string(index) + "`";
}

// ---- module entry -------------------------------------------------------------------------
inline std::string function_registration(std::string_view native_name) {
  return "Failed to register function `" + std::string(native_name) + "`";
}
inline std::string export_registration(std::string_view js_name) {
  return "Failed to register export `" + std::string(js_name) + "`";
}

// ---- listing shortages --------------------------------------------------------------------
inline constexpr std::string_view OUT_OF_PROCESS_DESCRIPTORS =
    "Listing stopped: the process ran out of file descriptors (EMFILE)";
inline constexpr std::string_view OUT_OF_SYSTEM_FILES =
    "Listing stopped: the system ran out of open files (ENFILE)";
inline constexpr std::string_view OUT_OF_KERNEL_MEMORY =
    "Listing stopped: the kernel ran out of memory (ENOMEM)";

// `count` with a comma between each group of three digits, as in "1,024".
inline std::string grouped_digits(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}
inline std::string link_fan_out(std::string_view directory, std::size_t bound) {
  return "Listing stopped: `" + std::string(directory) + "` is reached through links more than " +
         grouped_digits(bound) + " times";
}

}  // namespace quillbar::binding::sentence
