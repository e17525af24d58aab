#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) in build/fuzz and runs each for FUZZ_SECONDS (default
# 60) from a temporary copy of its seed corpus, so the repository is never written. Any crash,
# sanitizer report, failed property, timeout or memory blow-up fails the run; the input that
# caused it is kept in build/fuzz/findings. FUZZ_TARGETS narrows the run to some targets.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${FUZZ_SECONDS:-60}"
targets=(${FUZZ_TARGETS:-diff_lines_fuzz myers_split_fuzz render_fuzz utf16_less_fuzz utf8_check_fuzz})
export CC="${CC:-clang}" CXX="${CXX:-clang++}"

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --parallel "$jobs" --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillbar-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
findings="$root/build/fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()
for target in "${targets[@]}"; do
  printf '\n== %s for %ss\n' "$target" "$seconds"
  mkdir -p "$work/$target"
  cp -R "fuzz/corpus/$target/." "$work/$target/"
  # -timeout: seconds one input may take before it counts as a hang (a few ms is usual);
  # -rss_limit_mb: the UTF-8 model and the quadratic oracles stay far below it.
  if ! "build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work/$target" \
    2>"$work/$target.log"; then
    tail -n 60 "$work/$target.log" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ +DONE' "$work/$target.log" || true
done

if ((${#failed[@]})); then
  echo "fuzz.sh: findings in ${failed[*]}; inputs in $findings" >&2
  exit 1
fi
echo "fuzz.sh: no findings"
