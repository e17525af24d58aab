#!/usr/bin/env bash
# Runs the JavaScript suite against the Linux prebuilds on the oldest glibc system they are
# tested on, Debian 11 (scripts/sysroot.sh), with the pinned Node versions named:
#   bash scripts/test-sysroot.sh linux-x64 node18 node22
#       inside the amd64 system: a chroot with /proc and /dev/pts (for the terminal tests), in a
#       mount namespace of its own, so that nothing stays mounted when the run ends, however it
#       ends; the checkout is at /src.
#   bash scripts/test-sysroot.sh linux-arm64 node-arm64
#       under qemu-aarch64 with the arm64 system's libraries (no binfmt handler): the cross-built
#       C++ tests first, then the suite. The runner isolates nothing (one process), and the tests
#       start their child Node processes through QUILLBAR_TEST_NODE_PREFIX, since the kernel
#       cannot start an arm64 binary by itself.
# The package entry finds the prebuild in prebuilds/<tag>/ there, since the host's own build in
# build/Release does not load on that glibc. Needs the prebuild (npm run make-prebuild); builds
# the fault-injection addon for the target. Needs: root, debootstrap, qemu-user for arm64.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tag="${1:-}"
shift || true
versions=("$@")
case "$tag" in
  linux-x64) ((${#versions[@]})) || versions=(node18 node22) ;;
  linux-arm64) ((${#versions[@]})) || versions=(node-arm64) ;;
  *) echo "test-sysroot: usage: test-sysroot.sh linux-x64|linux-arm64 [node versions]" >&2; exit 2 ;;
esac
prebuild="prebuilds/$tag/quillbar_native.node"
if [[ ! -f $prebuild ]]; then
  echo "test-sysroot: $prebuild is missing; run npm run make-prebuild -- --only $tag first" >&2
  exit 2
fi
logs="build/sysroot-logs"
mkdir -p "$logs"
failed=0

# Reports a run by the runner's closing line in its log.
verdict() {
  local line
  line="$(js_summary "$1")"
  echo "test-sysroot: $tag $2: ${line:-no summary (the run broke off)} (log: $1)"
  [[ $3 -eq 0 && -n $line ]] || { failed=$((failed + 1)); grep -E '^\s*✖' "$1" | head -n 20 || true; }
}

if [[ $tag == linux-x64 ]]; then
  sysroot="$(bash scripts/sysroot.sh amd64)"
  bash scripts/cross.sh linux-x64 --faults
  faults=build/linux-x64/quillbar_native_faults.node
  for name in "${versions[@]}"; do
    node_dir="$(node scripts/fetch-runtime.js "$name")"
    log="$logs/$tag-$name.log"
    status=0
    # The namespace's mounts are private, so that neither mount shows on the host.
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --mount --propagation private -- bash -c '
      set -e
      sysroot="$1"
      mkdir -p "$sysroot/src"
      mount --bind "$PWD" "$sysroot/src"
      mount -t proc proc "$sysroot/proc"
      mount --bind /dev/pts "$sysroot/dev/pts"
      exec chroot "$sysroot" /usr/bin/env -i PATH="/src/${2#"$PWD"/}/bin:/usr/bin:/bin" HOME=/root \
        LANG=C.UTF-8 CI="${CI:-}" QUILLBAR_TEST_ADDON="/src/$3" QUILLBAR_TEST_FAULT_ADDON="/src/$4" \
        /bin/sh -c "cd /src && exec node scripts/test-js.js tests/js"
    ' sysroot-run "$sysroot" "$node_dir" "$prebuild" "$faults" >"$log" 2>&1 || status=$?
    verdict "$log" "$name" "$status"
  done
else
  if ! command -v qemu-aarch64 >/dev/null 2>&1; then
    echo "test-sysroot: qemu-aarch64 not found (apt-get install qemu-user)" >&2
    exit 2
  fi
  sysroot="$(bash scripts/sysroot.sh arm64)"
  emulator=(qemu-aarch64 -L "$sysroot")
  bash scripts/cross.sh linux-arm64 --tests
  echo "test-sysroot: linux-arm64 C++ tests"
  "${emulator[@]}" build/linux-arm64-tests/quillbar_tests --gtest_brief=1
  prefix="$(printf '"%s",' "${emulator[@]}")"
  for name in "${versions[@]}"; do
    node_dir="$(node scripts/fetch-runtime.js "$name")"
    log="$logs/$tag-$name.log"
    status=0
    QUILLBAR_TEST_ADDON="$root/$prebuild" \
    QUILLBAR_TEST_FAULT_ADDON="$root/build/linux-arm64-tests/quillbar_native_faults.node" \
    QUILLBAR_TEST_NODE_PREFIX="[${prefix%,}]" \
      "${emulator[@]}" "$node_dir/bin/node" scripts/test-js.js --no-isolation tests/js >"$log" 2>&1 || status=$?
    verdict "$log" "$name" "$status"
  done
fi
((failed == 0))
