#!/usr/bin/env bash
# The package as it would be published: packed with its prebuilds (prepack checks them), its
# files checked against what it may hold (scripts/check-package.js), then `npm publish
# --dry-run` on that very tarball, which runs npm's own checks without uploading; a manifest
# that npm would correct on the way (its "npm warn publish" lines) fails.
# Needs the prebuilds (npm run make-prebuild; QUILLBAR_PACK_RELEASE=1 asks for every platform's).
#   scripts/test-publish.sh [DIR]   keeps the tarball in DIR (the release workflow publishes it)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="${1:-$work}"
mkdir -p "$out"

tarball="$out/$(npm pack --silent --pack-destination "$out")"
node scripts/check-package.js "$tarball"
# Its own empty cache: nothing this machine has cached takes part.
npm publish --dry-run --loglevel=warn --cache "$work/npm-cache" "$tarball"
# npm names the manifest fields it would correct only when it publishes a folder: the same files,
# unpacked. Not being logged in is expected of a dry run; any other warning is a fault.
tar -xzf "$tarball" -C "$work"
npm publish --dry-run --ignore-scripts --loglevel=warn --cache "$work/npm-cache" "$work/package" \
  2>"$work/publish.log" || { cat "$work/publish.log" >&2; exit 1; }
if grep -v 'requires you to be logged in' "$work/publish.log" | grep -i 'warn' >&2; then
  echo "test-publish: npm publish would correct the manifest" >&2
  exit 1
fi
echo "test-publish: npm publish --dry-run accepts $(basename "$tarball")"
