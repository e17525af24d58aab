#!/usr/bin/env bash
# Installs the packed package (with its prebuilds) into a fresh consumer folder, as a user would,
# and runs the smoke checks through the package entry under Bun and Deno, by CommonJS require and
# by ES module import. Needs the prebuilds (npm run make-prebuild) and fetches the pinned runtimes.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if ! node scripts/prebuilds.js >/dev/null 2>&1; then
  echo "test-runtimes: the prebuilds are incomplete; run npm run make-prebuild first" >&2
  exit 2
fi
bun="$(node scripts/fetch-runtime.js bun)/bin/bun"
deno="$(node scripts/fetch-runtime.js deno)/deno"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tarball="$(npm pack --silent --pack-destination "$work")"
consumer="$work/consumer"
mkdir -p "$consumer"
echo '{"name":"consumer","version":"1.0.0","private":true}' >"$consumer/package.json"
# Its own empty npm cache, so that what arrives is what a user on a fresh machine gets.
(cd "$consumer" && npm install --silent --no-audit --no-fund --no-package-lock \
  --cache "$work/npm-cache" "$work/$tarball")
cp tests/smoke/checks.cjs tests/smoke/smoke.cjs tests/smoke/smoke.mjs "$consumer/"

passed=0
failed=0
smoke() {
  local label="$1"
  shift
  local out status=0
  out="$(cd "$consumer" && NO_COLOR=1 "$@" 2>&1)" || status=$?
  printf '%s\n' "$out" | sed "s/^/[$label] /"
  local line
  line="$(printf '%s\n' "$out" | grep -E '^smoke: [0-9]+ passed, [0-9]+ failed$' | tail -n 1 || true)"
  if [[ -z "$line" ]]; then
    echo "[$label] ended without its closing line (exit $status)"
    failed=$((failed + 1))
    return
  fi
  local p f
  read -r p f < <(sed -E 's/^smoke: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$line")
  passed=$((passed + p))
  failed=$((failed + f))
  ((status == 0)) || { [[ $f -gt 0 ]] || failed=$((failed + 1)); }
}

export DENO_DIR="$work/deno-cache"
smoke "bun require" "$bun" smoke.cjs
smoke "bun import" "$bun" smoke.mjs
smoke "deno require" "$deno" run --allow-all smoke.cjs
smoke "deno import" "$deno" run --allow-all smoke.mjs

echo "test-runtimes: $passed passed, $failed failed"
((failed == 0))
