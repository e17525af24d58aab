#!/usr/bin/env bash
# Compiles the Windows-only sources and the portable engine with the MinGW-w64 cross compiler,
# so that code which only runs on Windows is at least checked here. Exits non-zero when any
# source does not compile cleanly. Needs: apt-get install g++-mingw-w64-x86-64
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${CROSS_CXX:-x86_64-w64-mingw32-g++}"

# Every source compiled for Windows, relative to the repository; add new files here.
sources=(
  src/support/fatal.cc
  src/diff/split_lines.cc
  src/diff/interning.cc
  src/diff/table_diff.cc
  src/diff/table_bits.cc
  src/diff/table_reference.cc
  src/diff/myers.cc
  src/diff/compact.cc
  src/diff/line_diff.cc
  src/diff/snapshot_diff.cc
  src/listing/walk.cc
  src/listing/utf16_order.cc
  src/listing/walk_windows.cc
  src/lib.cc
  src/binding/napi_table.cc
  src/binding/call_error.cc
  src/binding/convert.cc
  src/binding/utf8_check.cc
  src/binding/export_table.cc
  src/binding/host_symbols_windows.cc
)

# The warning set of the CMake build, as errors.
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror
       -I"$repo/src" -I"$repo/node_modules/node-api-headers/include" -DNAPI_VERSION=8)

if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "cross-windows: $compiler not found (apt-get install g++-mingw-w64-x86-64)" >&2
  exit 2
fi

out_dir="$(mktemp -d)"
trap 'rm -rf "$out_dir"' EXIT

failed=0
for source in "${sources[@]}"; do
  object="$out_dir/$(echo "$source" | tr '/' '_').o"
  if ! "$compiler" "${flags[@]}" -c "$repo/$source" -o "$object"; then
    echo "cross-windows: FAILED $source" >&2
    failed=1
  fi
done

if [[ $failed -ne 0 ]]; then
  exit 1
fi
# Link the addon as a DLL without any import library of the host: Node-API is bound at run
# time, so an unresolved symbol here would be a link-time dependency that must not exist.
"$compiler" -shared -static-libgcc -static-libstdc++ -Wl,--no-undefined \
  -o "$out_dir/quillbar_native.node" "$out_dir"/*.o
echo "cross-windows: ${#sources[@]} sources compiled and linked"
