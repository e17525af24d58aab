#!/usr/bin/env bash
# Cross-compiles and links the Windows addon (the Windows directory walk and host binding
# included) with MinGW-w64, so that code which only runs on Windows is checked here. A Windows
# DLL must resolve every symbol at link time, so a clean link also proves the addon needs no
# import library of the host. Needs: apt-get install g++-mingw-w64-x86-64
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${CROSS_CXX:-x86_64-w64-mingw32-g++}"
build="$repo/build/windows"

if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "cross-windows: $compiler not found (apt-get install g++-mingw-w64-x86-64)" >&2
  exit 2
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S "$repo" -B "$build" "${generator[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_MODULE_LINKER_FLAGS="-static-libgcc -static-libstdc++" \
  -DQUILLBAR_WERROR=ON >/dev/null
cmake --build "$build" --target quillbar_native
echo "cross-windows: built $(basename "$build")/quillbar_native.node"
