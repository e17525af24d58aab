// The fault gates of the test-only build. Fault state is process-wide and armed once while the
// library loads, so environments entering on other threads never write it; the tests that arm
// faults later through injectFault run one call at a time on one thread.
#include "binding/fault_injection.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace quillbar::binding {
namespace {

enum class Gated : std::size_t {
#define QUILLBAR_GATED_INDEX(member, symbol) member,
  QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_GATED_INDEX)
#undef QUILLBAR_GATED_INDEX
      complete_status,
  count
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Gated::count)> gated_names = {
#define QUILLBAR_GATED_NAME(member, symbol) #symbol,
    QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_GATED_NAME)
#undef QUILLBAR_GATED_NAME
        "complete_status",
};

// One armed fault: `calls_left` calls pass before `times` calls in a row fail with `status`.
// The status stays a plain number until it is injected: FAULT_UNBOUND lies outside the range
// of napi_status, so converting it would be undefined behaviour.
struct Fault {
  std::uint32_t calls_left = 0;
  std::uint32_t times = 0;
  std::uint32_t status = napi_ok;
};

std::array<Fault, static_cast<std::size_t>(Gated::count)> faults;

// The status to inject for this call of `function`, or napi_ok to call through.
std::uint32_t take_fault(Gated function) noexcept {
  Fault& fault = faults[static_cast<std::size_t>(function)];
  if (fault.times == 0) return napi_ok;
  if (fault.calls_left > 1) {
    --fault.calls_left;
    return napi_ok;
  }
  fault.calls_left = 1;
  --fault.times;
  return fault.status;
}

bool arm(std::string_view name, std::uint32_t nth, std::uint32_t status,
         std::uint32_t times) noexcept {
  for (std::size_t i = 0; i < gated_names.size(); ++i) {
    if (gated_names[i] != name) continue;
    faults[i] = Fault{nth == 0 ? 1 : nth, times, status};
    return true;
  }
  return false;
}

template <auto Entry, Gated Function, typename Signature>
struct Gate;

template <auto Entry, Gated Function, typename... Args>
struct Gate<Entry, Function, napi_status (*)(Args...)> {
  static napi_status call(Args... args) noexcept {
    const std::uint32_t injected = take_fault(Function);
    if (injected == FAULT_UNBOUND) missing_host_function();
    if (injected != napi_ok) return static_cast<napi_status>(injected);
    return (host_napi().*Entry)(args...);
  }
};

constinit const NapiTable gated_table = {
#define QUILLBAR_GATE(member, symbol) \
  &Gate<&NapiTable::member, Gated::member, decltype(&::symbol)>::call,
    QUILLBAR_NAPI_FUNCTIONS(QUILLBAR_GATE)
#undef QUILLBAR_GATE
};

std::uint32_t parse_number(std::string_view text) noexcept {
  std::uint32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Arms one "name:nth:status[:times]" item.
void arm_item(std::string_view item) noexcept {
  std::array<std::string_view, 4> fields{};
  std::size_t count = 0;
  while (count < fields.size()) {
    std::size_t colon = item.find(':');
    fields[count++] = item.substr(0, colon);
    if (colon == std::string_view::npos) break;
    item.remove_prefix(colon + 1);
  }
  std::uint32_t times = count > 3 ? parse_number(fields[3]) : 1;
  arm(fields[0], parse_number(fields[1]), parse_number(fields[2]), times);
}

// The test exports use the host table directly, so that arming never counts its own calls.
napi_value inject_fault(napi_env env, napi_callback_info info) noexcept {
  const NapiTable& host = host_napi();
  std::size_t argc = 4;
  napi_value args[4] = {};
  if (host.get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok) return nullptr;
  char name[64] = {};
  std::size_t name_length = 0;
  std::uint32_t numbers[3] = {1, 0, 1};
  if (host.get_value_string_utf8(env, args[0], name, sizeof name, &name_length) != napi_ok)
    return nullptr;
  for (std::size_t i = 0; i < 3 && i + 1 < argc; ++i) {
    std::uint32_t value = 0;
    if (host.get_value_uint32(env, args[i + 1], &value) == napi_ok) numbers[i] = value;
  }
  napi_value known = nullptr;
  bool armed = arm({name, name_length}, numbers[0], numbers[1], numbers[2]);
  if (host.get_boolean(env, armed, &known) != napi_ok) return nullptr;
  return known;
}

napi_value clear_faults(napi_env, napi_callback_info) noexcept {
  faults = {};
  return nullptr;
}

void add_export(napi_env env, napi_value exports, const char* name, napi_callback callback) {
  const NapiTable& host = host_napi();
  napi_value function = nullptr;
  if (host.create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function) != napi_ok)
    return;
  host.set_named_property(env, exports, name, function);
}

// Arms the faults that QUILLBAR_FAULTS lists.
void arm_faults_from_environment() noexcept {
  const char* armed = std::getenv("QUILLBAR_FAULTS");
  if (armed == nullptr) return;
  std::string_view items(armed);
  while (!items.empty()) {
    std::size_t comma = items.find(',');
    arm_item(items.substr(0, comma));
    if (comma == std::string_view::npos) break;
    items.remove_prefix(comma + 1);
  }
}

// Faults are armed before the host can enter the module.
[[maybe_unused]] const bool armed_at_load = (arm_faults_from_environment(), true);

}  // namespace

const NapiTable& fault_gated_napi() noexcept {
  return gated_table;
}

void add_fault_exports(napi_env env, napi_value exports) noexcept {
  add_export(env, exports, "injectFault", inject_fault);
  add_export(env, exports, "clearFaults", clear_faults);
}

napi_status observed_complete_status(napi_status host_status) noexcept {
  const std::uint32_t injected = take_fault(Gated::complete_status);
  return injected != napi_ok ? static_cast<napi_status>(injected) : host_status;
}

}  // namespace quillbar::binding
