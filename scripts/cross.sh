#!/usr/bin/env bash
# Cross-builds the addon for one platform through its CMake preset (CMakePresets.json), a
# Release build with warnings as errors, into build/<tag>/:
#   linux-x64, linux-arm64    zig c++ for glibc 2.28 with libc++ linked in: the Linux prebuilds
#   darwin-arm64, darwin-x64  zig c++ for macOS: compiled and linked to catch what breaks the
#                             macOS source build; nothing here can load these, so none ships
#   win32-x64                 MinGW-w64, the GCC runtime linked in statically: the Windows prebuild
# Options:
#   --faults  the fault-injection addon of the JavaScript tests as well
#   --tests   (linux-arm64) the C++ tests and the fault-injection addon, into build/linux-arm64-tests
# Zig is $QUILLBAR_ZIG when set, else the pinned one that scripts/fetch-runtime.js unpacks (and
# fetches here when it is missing or its pin moved). Needs: cmake ninja-build llvm (llvm-ar); g++-mingw-w64-x86-64
# for win32-x64; libgtest-dev for --tests.
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tag="${1:-}"
shift || true
preset="$tag"
targets=(quillbar_native)
for argument in "$@"; do
  case "$argument" in
    --faults) targets+=(quillbar_native_faults) ;;
    --tests) preset="$tag-tests" targets=(quillbar_tests quillbar_native_faults) ;;
    *) echo "cross: unknown argument $argument" >&2; exit 2 ;;
  esac
done
case "$preset" in
  linux-x64 | linux-arm64 | linux-arm64-tests | darwin-arm64 | darwin-x64 | win32-x64) ;;
  *) echo "cross: no cross build for '$preset' (linux-x64, linux-arm64 [--tests], darwin-arm64, darwin-x64, win32-x64)" >&2; exit 2 ;;
esac

if [[ $tag == win32-x64 ]]; then
  if ! command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
    echo "cross: x86_64-w64-mingw32-g++ not found (apt-get install g++-mingw-w64-x86-64)" >&2
    exit 2
  fi
elif [[ -z ${QUILLBAR_ZIG:-} ]]; then
  # Returns at once when the pinned zig is already there; fetches it again when the pin moved.
  node scripts/fetch-runtime.js zig >/dev/null
fi

build="build/$preset"
cmake --preset "$preset" >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# What each module's header says it is (the check that packing makes), so that a build for the
# wrong target is caught here rather than on a user's machine.
for target in "${targets[@]}"; do
  [[ $target == quillbar_tests ]] && continue
  module="$build/$target.node"
  kind="$(node -p "require('./scripts/prebuilds').binaryKind(process.argv[1])" "$module")"
  if [[ $kind != "$tag" ]]; then
    echo "cross: $module is $kind, not a $tag binary" >&2
    exit 1
  fi
  if [[ $tag == win32-x64 ]]; then
    # DLLs that ship with every supported Windows; anything else (libstdc++-6.dll,
    # libgcc_s_seh-1.dll, libwinpthread-1.dll) would make the module fail to load for users.
    system_dll='^(kernel32|ntdll|msvcrt|advapi32|user32|api-ms-win-[a-z0-9-]+)\.dll$'
    imports="$(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')"
    foreign="$(printf '%s\n' "$imports" | tr '[:upper:]' '[:lower:]' | grep -Ev "$system_dll" || true)"
    if [[ -n $foreign ]]; then
      echo "cross: $target.node imports DLLs that Windows does not ship: ${foreign//$'\n'/ }" >&2
      exit 1
    fi
  fi
  echo "cross: built $module"
done
