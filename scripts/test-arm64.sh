#!/usr/bin/env bash
# Tests the linux-arm64 build on this machine under qemu-aarch64, with no binfmt handler: the
# cross-built C++ tests (the portable line splitter runs here instead of the SSE2 one), then the
# JavaScript suite on the pinned arm64 Node against the cross-built addon and fault addon.
# The runner isolates nothing (one process), and the tests start their child Node processes
# through QUILLBAR_TEST_NODE_PREFIX, since the kernel cannot start an arm64 binary by itself.
# Needs: apt-get install g++-aarch64-linux-gnu qemu-user libgtest-dev
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sysroot="${CROSS_SYSROOT:-/usr/aarch64-linux-gnu}"
emulator=(qemu-aarch64 -L "$sysroot")
cd "$repo"

if ! command -v qemu-aarch64 >/dev/null 2>&1; then
  echo "test-arm64: qemu-aarch64 not found (apt-get install qemu-user)" >&2
  exit 2
fi

bash scripts/cross-arm64.sh
bash scripts/cross-arm64.sh --tests

echo "test-arm64: C++ tests"
"${emulator[@]}" build/arm64-tests/quillbar_tests --gtest_brief=1
"${emulator[@]}" build/arm64-tests/quillbar_walk_fault_tests --gtest_brief=1

node_dir="$(node scripts/fetch-runtime.js node-arm64)"

# The package entry, which the command-line tests load, finds the arm64 binary where the
# package ships it. Whatever was there before is put back afterwards.
prebuild="prebuilds/linux-arm64/quillbar_native.node"
saved=""
restore() {
  if [[ -n $saved ]]; then
    mv -f "$saved" "$prebuild"
  else
    rm -f "$prebuild"
    rmdir prebuilds/linux-arm64 prebuilds 2>/dev/null || true
  fi
}
if [[ -e $prebuild ]]; then
  saved="$(mktemp)"
  cp -p "$prebuild" "$saved"
fi
trap restore EXIT
mkdir -p "$(dirname "$prebuild")"
cp build/arm64/quillbar_native.node "$prebuild"

echo "test-arm64: JavaScript tests on $("${emulator[@]}" "$node_dir/bin/node" -p '`Node ${process.version} ${process.arch}`')"
prefix="$(printf '"%s",' "${emulator[@]}")"
QUILLBAR_TEST_ADDON="$repo/build/arm64/quillbar_native.node" \
QUILLBAR_TEST_FAULT_ADDON="$repo/build/arm64-tests/quillbar_native_faults.node" \
QUILLBAR_TEST_NODE_PREFIX="[${prefix%,}]" \
  "${emulator[@]}" "$node_dir/bin/node" --test --test-concurrency=1 --test-timeout=600000 \
  --experimental-test-isolation=none 'tests/js/*.test.js'
