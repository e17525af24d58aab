#!/usr/bin/env bash
# Builds the C++ tests with the portable POSIX directory reader (fdopendir and readdir, what
# POSIX systems other than Linux use) in place of the getdents64 one, into build/tests-portable,
# and runs the C++ tests with it (all of them: the rest take seconds, and a walk test added to
# any suite is covered). QUILLBAR_PORTABLE_DIR_READER selects that reader on Linux.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="build/tests-portable"

cmake --preset tests-portable >/dev/null
cmake --build --preset tests-portable --parallel "$jobs"

# A switch that the walk ignored would test the getdents64 reader a second time.
object="$(find "$build" -name 'walk_posix.cc.o' | head -n 1)"
if ! nm -u "$object" | grep -qw fdopendir; then
  echo "test-portable-walk: walk_posix.cc ignored QUILLBAR_PORTABLE_DIR_READER (no fdopendir in $object)" >&2
  exit 1
fi

"$build/quillbar_tests" --gtest_brief=1
