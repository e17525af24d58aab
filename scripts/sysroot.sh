#!/usr/bin/env bash
# Makes, once, a minimal Debian 11 (bullseye, glibc 2.31) system for amd64 or arm64 with
# debootstrap, and prints its folder: the oldest glibc system the Linux prebuilds are tested on.
# The arm64 one is only unpacked (--foreign): qemu-aarch64 -L takes its libraries, and nothing in
# it needs to run its package scripts. The folders are kept outside the checkout, in
# $QUILLBAR_SYSROOTS (default ~/.cache/quillbar-native/sysroots), so that reruns and other
# checkouts reuse them and listings of the checkout never walk a whole system.
#   bash scripts/sysroot.sh amd64|arm64
# Needs: root, apt-get install debootstrap
set -euo pipefail

arch="${1:-}"
case "$arch" in
  amd64) foreign=() ;;
  arm64) foreign=(--foreign --arch=arm64) ;;
  *) echo "sysroot: usage: sysroot.sh amd64|arm64" >&2; exit 2 ;;
esac
cache="${QUILLBAR_SYSROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/quillbar-native/sysroots}"
dir="$cache/bullseye-$arch"
if [[ -f $dir/.complete ]]; then
  echo "$dir"
  exit 0
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "sysroot: debootstrap not found (apt-get install debootstrap)" >&2
  exit 2
fi
# A run that stopped half-way leaves its .part folder; nothing is ever mounted in it, since the
# tests mount only inside a private mount namespace.
part="$dir.part"
rm -rf "$part"
mkdir -p "$cache"
started=$SECONDS
if ! debootstrap "${foreign[@]}" --variant=minbase bullseye "$part" >"$cache/bullseye-$arch.log" 2>&1; then
  tail -n 20 "$cache/bullseye-$arch.log" >&2
  echo "sysroot: debootstrap of bullseye-$arch failed (log: $cache/bullseye-$arch.log)" >&2
  exit 1
fi
touch "$part/.complete"
rm -rf "$dir"
mv "$part" "$dir"
echo "sysroot: made $dir in $((SECONDS - started)) s" >&2
echo "$dir"
