#!/usr/bin/env bash
# Runs the JavaScript suite (tests/js) against the same addon build on each other Node version
# the package supports (pinned in scripts/runtimes.json), with that version first on PATH, and
# fails if any fails. The system Node runs the suite in `npm test`. Needs the Release addon and
# the fault-injection addon (npm ci, then npm run test:cpp).
#   bash scripts/test-node-versions.sh [node18 node22 ...]
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
for needed in build/Release/quillbar_native.node build/tests/quillbar_native_faults.node; do
  if [[ ! -f "$needed" ]]; then
    echo "test-node-versions: $needed is missing; run npm ci and npm run test:cpp first" >&2
    exit 2
  fi
done

versions=("$@")
((${#versions[@]})) || versions=(node18 node22 node24 node26)
logs="build/node-versions"
mkdir -p "$logs"
passed=0
failed=0
for name in "${versions[@]}"; do
  bin="$(node scripts/fetch-runtime.js "$name")/bin"
  started=$SECONDS
  if PATH="$bin:$PATH" "$bin/node" scripts/test-js.js tests/js >"$logs/$name.log" 2>&1; then
    passed=$((passed + 1))
    verdict=passed
  else
    failed=$((failed + 1))
    verdict=FAILED
    grep -E '^\s*✖' "$logs/$name.log" | head -n 20 || true
  fi
  summary="$(js_summary "$logs/$name.log")"
  echo "test-node-versions: $name ($("$bin/node" --version)) $verdict in $((SECONDS - started)) s: ${summary:-no summary} (log: build/node-versions/$name.log)"
done
echo "test-node-versions: $passed passed, $failed failed"
((failed == 0))
