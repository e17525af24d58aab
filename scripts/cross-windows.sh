#!/usr/bin/env bash
# Cross-compiles and links the Windows addon (the Windows directory walk and host binding
# included) with MinGW-w64, so that code which only runs on Windows is checked here. A Windows
# DLL must resolve every symbol at link time, so a clean link also proves the addon needs no
# import library of the host. The GCC runtime is linked in statically, and the built module is
# checked to import nothing but DLLs that every Windows system has.
#
#   bash scripts/cross-windows.sh            build/windows/quillbar_native.node
#   bash scripts/cross-windows.sh --faults   the fault-injection addon of the tests as well
#
# Needs: apt-get install g++-mingw-w64-x86-64 (binutils-mingw-w64-x86-64 comes with it)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${CROSS_CXX:-x86_64-w64-mingw32-g++}"
objdump="${CROSS_OBJDUMP:-x86_64-w64-mingw32-objdump}"
build="$repo/build/windows"

targets=(quillbar_native)
for argument in "$@"; do
  case "$argument" in
    --faults) targets+=(quillbar_native_faults) ;;
    *) echo "cross-windows: unknown argument $argument" >&2; exit 2 ;;
  esac
done

for tool in "$compiler" "$objdump"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "cross-windows: $tool not found (apt-get install g++-mingw-w64-x86-64)" >&2
    exit 2
  fi
done

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$repo" -B "$build" "${generator[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_MODULE_LINKER_FLAGS="-static-libgcc -static-libstdc++" \
  -DQUILLBAR_FAULT_ADDON=ON \
  -DQUILLBAR_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}"

# DLLs that ship with every supported Windows; anything else (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) would make the module fail to load for users.
system_dll='^(kernel32|ntdll|msvcrt|advapi32|user32|api-ms-win-[a-z0-9-]+)\.dll$'
for target in "${targets[@]}"; do
  module="$build/$target.node"
  imports="$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')"
  foreign="$(printf '%s\n' "$imports" | tr 'A-Z' 'a-z' | grep -Ev "$system_dll" || true)"
  if [ -n "$foreign" ]; then
    echo "cross-windows: $target.node imports DLLs that Windows does not ship:" $foreign >&2
    exit 1
  fi
  echo "cross-windows: built $(basename "$build")/$target.node (imports:" $imports")"
done
