#!/bin/bash
# Static checks of the shipped x86 update.exe, which need no Wine: at most
# 200 KB, a PE32 x86 program with ASLR, DEP and the terminal-server flag,
# importing only allowlisted functions that Windows 7 SP1 has, every DLL but
# kernel32 and the C runtime delay-loaded through tables the loader can fill.
#   bash scripts/check-shipped.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: check-shipped.sh BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."

# update.exe is on every medium, and a medium of deltas can be a few
# megabytes in all: the program stays within 200 KB, its decoder included.
MAX_SIZE=204800
within_size() {
  local size
  size=$(stat -c %s "$1")
  if [ "$size" -gt "$MAX_SIZE" ]; then
    echo "check-shipped: $(basename "$1") is $size bytes, over its limit of $MAX_SIZE (200 KB)" >&2
    return 1
  fi
  echo "check-shipped: $(basename "$1") is $size bytes, within $MAX_SIZE (200 KB)"
}
within_size "$BUILD/update.exe"

python3 tests/win/check_imports.py "$BUILD/update.exe"

# The check itself must refuse an import that is not listed and one that is
# newer than Windows 7 SP1.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
grep -v '^kernel32.dll *CloseHandle ' tests/win/imports_allowlist.txt >"$scratch/unlisted.txt"
sed 's/^\(kernel32.dll *CloseHandle *\).*/\18/' tests/win/imports_allowlist.txt >"$scratch/newer.txt"
# The size check must refuse a program one byte over.
cp "$BUILD/update.exe" "$scratch/update.exe"
truncate -s $((MAX_SIZE + 1)) "$scratch/update.exe"
if within_size "$scratch/update.exe" >/dev/null 2>&1; then
  echo "check-shipped: the size check passed a program of $((MAX_SIZE + 1)) bytes" >&2
  exit 1
fi

for list in unlisted newer; do
  if python3 tests/win/check_imports.py "$BUILD/update.exe" "$scratch/$list.txt" 2>/dev/null >&2; then
    echo "check-shipped: the imports check passed with a $list CloseHandle" >&2
    exit 1
  fi
done

# ... and a delay slot that does not lead to the program's delay-load thunk,
# as when the linker sorted the delay tables into another DLL's imports.
python3 - "$BUILD/update.exe" "$scratch/zeroed.exe" <<'PY'
import sys
sys.path.insert(0, "tests/win")
from pe_imports import Image
data = bytearray(open(sys.argv[1], "rb").read())
image = Image(bytes(data))
dll, _, _, iat, _ = image.delay_descriptors()[-1]
slot = image.offset(iat)
data[slot:slot + (8 if image.pe32plus else 4)] = bytes(8 if image.pe32plus else 4)
open(sys.argv[2], "wb").write(data)
PY
if python3 tests/win/check_imports.py "$scratch/zeroed.exe" 2>/dev/null >&2; then
  echo "check-shipped: the imports check passed with a zeroed delay slot" >&2
  exit 1
fi
echo "check-shipped: the size check refuses a program over 200 KB; the imports check refuses unlisted and too new imports and a zeroed delay slot"
