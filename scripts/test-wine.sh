#!/usr/bin/env bash
# Runs the JavaScript tests on the Windows build of Node under Wine, against the MinGW-w64
# build of the addon and of its fault-injection twin. The tests run in a staged copy of the
# package whose prebuilds/win32-x64 holds the MinGW build, so the package entry and the
# command find it as users' installs do. Wine gets a private prefix under build/wine (made on
# the first run, which takes a while) and a fresh temporary folder on every run.
#
# Needs: apt-get install wine64 g++-mingw-w64-x86-64; the Windows Node comes from
# scripts/fetch-runtime.js. Exits non-zero when any test fails; the runner's output is printed
# at the end.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
work="$root/build/wine"
wine="${WINE64:-/usr/lib/wine/wine64}"
wineserver="${WINESERVER64:-/usr/lib/wine/wineserver64}"
# A hang becomes a failure after this many seconds.
limit="${QUILLBAR_WINE_TIMEOUT:-1200}"

for tool in "$wine" "$wineserver"; do
  if [ ! -x "$tool" ]; then
    echo "test-wine: $tool not found (apt-get install wine64)" >&2
    exit 2
  fi
done

# The Wine drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.1f", b - a }'; }

started="$(seconds)"
bash scripts/cross.sh win32-x64 --faults
node_dir="$(node scripts/fetch-runtime.js node-win)"
echo "test-wine: builds and runtime ready in $(elapsed "$started") s"

# A dot folder: its dosdevices/z: links to the Unix root, and listings skip dot folders, so a
# listing of the checkout never walks the whole disk through it.
export WINEPREFIX="$work/.prefix"
export WINELOADER="$wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wineserver() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT

mkdir -p "$work"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  booted="$(seconds)"
  "$wine" wineboot --init >"$work/boot.log" 2>&1 </dev/null
  "$wineserver" -w
  echo "test-wine: made the Wine prefix in $(elapsed "$booted") s"
fi

# Wine sets TEMP and TMP from the prefix's registry, not from the environment. A fresh folder
# each run keeps what an earlier run left out of the listings of this one.
for name in TEMP TMP; do
  "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_EXPAND_SZ /d "$(windows_path "$work/tmp")" \
    /f >"$work/reg.log" 2>&1 </dev/null
done

# The package as installed, with the MinGW build as its win32-x64 prebuild.
stage="$work/package"
rm -rf "$stage" "$work/tmp"
mkdir -p "$stage/prebuilds/win32-x64" "$work/tmp"
cp -R "$root/package.json" "$root/index.js" "$root/index.mjs" "$root/index.d.ts" "$root/index.d.mts" \
  "$root/lib" "$root/bin" "$root/examples" "$root/scripts" "$root/tests" "$stage/"
ln -s "$root/node_modules" "$stage/node_modules"
cp "$root/build/win32-x64/quillbar_native.node" "$stage/prebuilds/win32-x64/"
cp "$root/build/win32-x64/quillbar_native_faults.node" "$stage/"

export NODE_SKIP_PLATFORM_CHECK=1
export QUILLBAR_TEST_ADDON="$(windows_path "$stage/prebuilds/win32-x64/quillbar_native.node")"
export QUILLBAR_TEST_FAULT_ADDON="$(windows_path "$stage/quillbar_native_faults.node")"

# Node under Wine cannot write to a pipe as its standard output, so the report goes to a file.
report="$work/report.txt"
ran="$(seconds)"
status=0
(cd "$stage" && timeout --kill-after=30 "$limit" "$wine" "$node_dir/bin/node.exe" scripts/test-js.js \
  tests/js) >"$report" 2>&1 </dev/null || status=$?
echo "test-wine: tests ran in $(elapsed "$ran") s (exit status $status), $(elapsed "$started") s in all"
[ "$status" -eq 124 ] && echo "test-wine: the run did not finish within $limit s" >&2

cat "$report"
summary="$(js_summary "$report")"
echo "test-wine: ${summary:-no summary (the run broke off)}"
if [ -z "$summary" ]; then
  [ "$status" -eq 0 ] && status=1
fi
exit "$status"
