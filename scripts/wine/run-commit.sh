#!/bin/bash
# Runs the cases of the staged update and its commit
# (tests/e2e/commit_test.cpp) under Wine in a private prefix: media packed
# by update-pack.exe from two released trees, update.exe closed, killed or
# cut off from its medium amid the staging, update_crash.exe ended after
# each rename of the commit or paused as it starts while a file is taken.
# After each run that ends, the game folder is the old release or the new
# one byte for byte, with nothing of the update's own left in it.
#   bash scripts/wine/run-commit.sh BUILD_DIR [GTEST_FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(cd "${1:-build/win}" && pwd)
shift || true

TESTS=$BUILD/tests/e2e/commit_tests.exe
for f in "$TESTS" "$BUILD/update.exe" "$BUILD/update_crash.exe" \
  "$BUILD/tools/update-pack/update-pack.exe" "$BUILD/tests/e2e/hold_file.exe"; do
  if [ ! -f "$f" ]; then
    echo "run-commit: $f is missing; build the Windows tree first" >&2
    exit 1
  fi
done

# Wine reaches the Unix root through drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# shellcheck source=prefix.sh
source "$ROOT/scripts/wine/prefix.sh" null
trap wine_prefix_cleanup EXIT

# The programs the build made, unless the caller names others (an older
# update.exe, say).
export UPDATE_EXE UPDATE_CRASH_EXE UPDATE_PACK_EXE
UPDATE_EXE=$(windows_path "${UPDATE_EXE:-$BUILD/update.exe}")
UPDATE_CRASH_EXE=$(windows_path "${UPDATE_CRASH_EXE:-$BUILD/update_crash.exe}")
UPDATE_PACK_EXE=$(windows_path "${UPDATE_PACK_EXE:-$BUILD/tools/update-pack/update-pack.exe}")
"$WINE" "$TESTS" "$@"
echo "commit cases passed"
