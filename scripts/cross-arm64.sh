#!/usr/bin/env bash
# Cross-compiles the addon for linux-arm64 (glibc) into build/arm64/quillbar_native.node, a
# Release build with warnings as errors: the binary that ships as prebuilds/linux-arm64.
#   --tests   instead build the C++ tests and the fault-injection addon into build/arm64-tests,
#             RelWithDebInfo as the native test build is, with GoogleTest compiled from Debian's
#             source tree (a cross build cannot link the host's libgtest) and qemu-aarch64 as
#             the emulator that CTest runs the test binary under.
# Needs: apt-get install g++-aarch64-linux-gnu (and, for --tests, libgtest-dev qemu-user)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${CROSS_CXX:-aarch64-linux-gnu-g++}"
sysroot="${CROSS_SYSROOT:-/usr/aarch64-linux-gnu}"
gtest_source="${GTEST_SOURCE:-/usr/src/googletest}"
build="$repo/build/arm64"
build_type=Release

tests=OFF
for arg in "$@"; do
  case "$arg" in
    --tests) tests=ON build="$repo/build/arm64-tests" build_type=RelWithDebInfo ;;
    *) echo "cross-arm64: unknown argument $arg" >&2; exit 2 ;;
  esac
done

if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "cross-arm64: $compiler not found (apt-get install g++-aarch64-linux-gnu)" >&2
  exit 2
fi

test_flags=(-DQUILLBAR_TESTS="$tests")
if [[ $tests == ON ]]; then
  if [[ ! -f $gtest_source/CMakeLists.txt ]]; then
    echo "cross-arm64: no GoogleTest sources at $gtest_source (apt-get install libgtest-dev)" >&2
    exit 2
  fi
  # The host's GoogleTest package is for x64 and is skipped, so the build compiles GoogleTest
  # from the source tree as it does wherever no package is installed.
  test_flags+=(
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DQUILLBAR_GTEST_SOURCE_DIR="$gtest_source"
    "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64;-L;$sysroot"
  )
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$repo" -B "$build" "${generator[@]}" \
  -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=$build_type \
  -DQUILLBAR_WERROR=ON \
  "${test_flags[@]}" >/dev/null
if [[ $tests == ON ]]; then
  cmake --build "$build" --target quillbar_tests quillbar_walk_fault_tests quillbar_native_faults
  echo "cross-arm64: built $(basename "$build")/quillbar_tests, quillbar_walk_fault_tests and quillbar_native_faults.node"
else
  cmake --build "$build" --target quillbar_native
  echo "cross-arm64: built $(basename "$build")/quillbar_native.node"
fi
