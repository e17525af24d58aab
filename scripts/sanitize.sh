#!/usr/bin/env bash
# Runs the C++ tests and the whole JavaScript suite under AddressSanitizer and UBSan (clang), from
# one instrumented build (build/asan). Any sanitizer report fails the run: UBSan never recovers,
# and reports go to files in a fresh folder, so a report inside a child process that a test
# ended on purpose still counts. Leaks count in the C++ tests, and in the JavaScript suite where
# a leaked block was allocated by the module itself.
set -euo pipefail
shopt -s nullglob
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export CC="${CC:-clang}" CXX="${CXX:-clang++}"

# The Node process loads an instrumented addon, so the ASan runtime must be the first library
# in it; the addon links the same shared runtime (-shared-libasan), which carries UBSan too.
runtime="$("$CC" -print-file-name=libclang_rt.asan-x86_64.so)"
if [[ ! -f "$runtime" ]]; then
  echo "sanitize.sh: no shared ASan runtime at '$runtime' (install libclang-rt-14-dev)" >&2
  exit 1
fi

# The package entry, which the CLI and packaging tests load, uses the regular build.
if [[ ! -f build/Release/quillbar_native.node ]]; then
  echo "sanitize.sh: build/Release/quillbar_native.node is missing (run npm install first)" >&2
  exit 1
fi

reports="$(mktemp -d "${TMPDIR:-/tmp}/quillbar-sanitize.XXXXXX")"
# ASan and UBSan share one runtime and its log_path, so both option sets name the same one.
ubsan="halt_on_error=1:print_stacktrace=1"

# Prints the reports of the main steps; true when there was one.
print_reports() {
  local found=1
  for report in "$reports"/*; do
    [[ -f $report ]] || continue
    cat "$report" >&2
    found=0
  done
  return "$found"
}
# A step that stops the script (a report halts its process) still shows its reports.
trap 'status=$?; ((status == 0)) || print_reports || true; rm -rf "$reports"' EXIT

# Fails when any sanitizer wrote a report during the previous step.
check_reports() {
  if print_reports; then
    echo "sanitize.sh: sanitizer reports during $1" >&2
    rm -f "$reports"/*.*
    exit 1
  fi
}

step() { printf '\n== %s\n' "$1"; }

step "C++ tests with ASan, UBSan and LeakSanitizer (build/asan)"
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$jobs"
# One process for the whole suite, so that the leak check at its exit covers every test.
UBSAN_OPTIONS="$ubsan:log_path=$reports/cpp" \
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$reports/cpp" \
  build/asan/quillbar_tests --gtest_brief=1
check_reports "the C++ tests"

step "JavaScript suite against the ASan/UBSan addons, with the module's own leaks"
# One file at a time, each with its own report folder, so that each leak is laid to its file.
# Node itself leaks at exit, so every leak report is kept (exitcode=0 lets the process end as
# usual: any other report still fails the run) and only reports with a frame of the module
# count. One allocation is expected: the test of a completion that the host reports as
# cancelled leaves its Promise pending, and Node-API cannot release a deferred without settling
# it. Node and its children inherit the preload. The command and packaging tests run without
# the leak check: their many child processes (npm, a compiler) only leak their own memory,
# and symbolizing those reports would double the run.
for test_file in tests/js/*.test.js; do
  file="$(basename "$test_file" .test.js)"
  logs_dir="$reports/js/$file"
  mkdir -p "$logs_dir"
  leaks=1
  [[ $file == cli || $file == package ]] && leaks=0
  status=0
  LD_PRELOAD="$runtime" \
    UBSAN_OPTIONS="$ubsan:log_path=$logs_dir/log" \
    ASAN_OPTIONS="detect_leaks=$leaks:exitcode=0:halt_on_error=1:log_path=$logs_dir/log" \
    QUILLBAR_TEST_ADDON="$root/build/asan/quillbar_native.node" \
    QUILLBAR_TEST_FAULT_ADDON="$root/build/asan/quillbar_native_faults.node" \
    node scripts/test-js.js "$test_file" >"$reports/js/$file.out" 2>&1 || status=$?
  grep -E '^test-js: ' "$reports/js/$file.out" || true
  if ((status != 0)); then
    cat "$reports/js/$file.out" >&2
    echo "sanitize.sh: $file.test.js failed under the sanitizers" >&2
    exit 1
  fi
  logs=("$logs_dir"/*)
  ((${#logs[@]})) || continue
  others="$(grep -L 'LeakSanitizer: detected memory leaks' "${logs[@]}" || true)"
  if [[ -n $others ]]; then
    xargs cat <<<"$others" >&2
    echo "sanitize.sh: a sanitizer report other than leaks during $file.test.js" >&2
    exit 1
  fi
  expected=0
  [[ $file == faults ]] && expected=1
  read -r own pending < <(awk -v root="$root" '
    function close_block() {
      if (header != "" && own_frame) {
        if (promise && header ~ /^Direct leak of 8 byte\(s\) in 1 object/) pending++; else own++
      }
      header = ""
    }
    /^(Direct|Indirect) leak/ { close_block(); header = $0; own_frame = 0; promise = 0; next }
    header != "" && /^ *#1 .* in napi_create_promise / { promise = 1 }
    header != "" && (index($0, root "/src/") || index($0, "/build/asan/")) { own_frame = 1 }
    /^$/ { close_block() }
    END { close_block(); print own + 0, pending + 0 }
  ' "${logs[@]}")
  if ((own > 0 || pending > expected)); then
    cat "${logs[@]}" >&2
    echo "sanitize.sh: $own leak(s) of the module and $pending pending Promise(s) during $file.test.js" >&2
    exit 1
  fi
  echo "$file.test.js: no leak of the module"
done
rm -rf "$reports/js"
echo "sanitize.sh: no sanitizer reports"
