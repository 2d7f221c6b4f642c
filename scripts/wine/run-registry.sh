#!/bin/bash
# The Windows unit tests: runs win_tests.exe (install record, copy of one
# file, resources, file views, staging from payloads) and
# dll_fallback_test.exe (the DLL search without SetDefaultDllDirectories)
# under Wine in a private headless prefix. The payloads that win_tests.exe
# decodes are made here with the zstd command line: the Windows build has
# zstd's decoder only.
#   bash scripts/wine/run-registry.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: run-registry.sh BUILD_DIR}" && pwd)
cd "$(dirname "$0")/../.."

# An explicit mode: a sourced script sees this one's arguments as its own.
source scripts/wine/prefix.sh null
trap wine_prefix_cleanup EXIT
# Deterministic files, a next version of one (changed bytes, an inserted
# run), and a version one byte off it.
PAYLOADS=$WINE_TEST_ROOT/payloads
mkdir "$PAYLOADS"
python3 - "$PAYLOADS" <<'PY'
import random, sys
folder = sys.argv[1]
r = random.Random("payload-stage")
old = bytearray(r.randbytes(200000))
new = bytearray(old)
for at in (1000, 70000, 150000):
    new[at:at + 3000] = r.randbytes(3000)
new[100000:100000] = r.randbytes(20000)
other = bytearray(new)
other[len(other) // 2] ^= 0x01
for name, data in (("old.dat", old), ("new.dat", new), ("other.dat", other)):
    open(f"{folder}/{name}", "wb").write(data)
open(f"{folder}/zeros.dat", "wb").write(bytes(32 << 20))
PY
(
  cd "$PAYLOADS"
  zstd -q new.dat -o whole.zst
  zstd -q --patch-from=old.dat new.dat -o patch.zst
  zstd -q other.dat -o other.zst
  zstd -q --patch-from=old.dat other.dat -o other-patch.zst
  zstd -q zeros.dat -o zeros.zst
  rm zeros.dat
)
export UPDATER_TEST_PAYLOADS="Z:${PAYLOADS//\//\\}"
echo "run-registry: running win_tests.exe under Wine"
"$WINE" "$BUILD/tests/win/win_tests.exe" --gtest_color=no

# The fallback test plants DLLs beside itself: a folder of its own.
echo "run-registry: running dll_fallback_test.exe under Wine"
mkdir "$WINE_TEST_ROOT/fallback"
cp "$BUILD/tests/win/dll_fallback_test.exe" "$WINE_TEST_ROOT/fallback/"
"$WINE" "$WINE_TEST_ROOT/fallback/dll_fallback_test.exe" \
  "Z:${BUILD//\//\\}\\tests\\e2e\\planted_dll.dll"
