#!/usr/bin/env bash
# Runs the binding table's entry-time pass on several threads at once under ThreadSanitizer
# (clang), in build/tsan. The sanitizer cannot watch the worker tests inside Node here: a Node
# that preloads the TSan runtime (libclang_rt.tsan-x86_64.so) dies with SIGSEGV before running
# any script, with or without `setarch -R`, since Node itself is not instrumented. So the C++
# test drives the same pass with a fake host instead; any report fails the run.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

export CC="${CC:-clang}" CXX="${CXX:-clang++}"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1:exitcode=66" build/tsan/quillbar_binding_tests --gtest_brief=1
echo "tsan.sh: no ThreadSanitizer reports"
