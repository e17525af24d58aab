# shellcheck shell=bash
# Sourced by the shell scripts: `root`, the checkout (the working folder becomes it), and `jobs`,
# the build and test jobs to run at once, the same count that scripts/cmake.js uses:
# CMAKE_BUILD_PARALLEL_LEVEL when set, else the cores, at most 8.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
if [[ -z ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]] && ((jobs > 8)); then jobs=8; fi
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

# The closing line of scripts/test-js.js in the log $1, "test-js: N passed, N failed, N skipped";
# empty when the run broke off before it.
js_summary() { grep -E '^test-js: [0-9]+ passed' "$1" | tail -n 1 || true; }
