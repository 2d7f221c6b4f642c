#!/bin/bash
# update.exe builds its staged files from payloads, end to end: media that
# update-pack --delta packs from two released versions (patches against
# each, compressed whole files, stored ones), run under Wine against each released version and
# against games and media that must be refused. Each run is driven to the
# box that ends it, and the game folder is compared byte for byte with what
# the update promises: the new release, or the old one untouched, and no
# staging left. Before each run update-check.exe --game judges the same
# game folder, and its verdict must foretell the run's end. A wrong payload,
# and a large patch made quickly, come from
# tests/e2e/delta_medium.py, which writes payloads with the zstd command
# line and binds the medium as update-pack does.
#   bash scripts/wine/run-delta.sh WINDOWS_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(cd "${1:?usage: run-delta.sh WINDOWS_BUILD_DIR}" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8

DRIVER=$BUILD/tests/e2e/run_to_box.exe
UPDATE=${UPDATE_EXE:-$BUILD/update.exe}
CHECK=$BUILD/tools/update-check/update-check.exe
if [ ! -f "$DRIVER" ] || [ ! -f "$UPDATE" ] || [ ! -f "$CHECK" ]; then
  cmake --build "$BUILD" --target run_to_box update update-check -j2
fi

# shellcheck source=native-tools.sh
source scripts/wine/native-tools.sh
PACK=$NATIVE_PACK
DELTA=tests/e2e/delta_medium.py

# shellcheck source=scripts/wine/prefix.sh
source scripts/wine/prefix.sh null
trap wine_prefix_cleanup EXIT
WORK=$WINE_TEST_ROOT/delta
mkdir -p "$WORK"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Deterministic bytes: SIZE bytes of a stream named SEED, with EDIT
# replacing some of them (a changed asset) and INSERT bytes put in at a
# third (an inserted one), so that patches have old bytes to refer to; and
# the last FRESH bytes from EDIT's stream (new content a patch must carry).
bytes() {
  python3 - "$@" <<'PY'
import random, sys
path, seed, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
edit = sys.argv[4] if len(sys.argv) > 4 else ""
fresh = int(sys.argv[5]) if len(sys.argv) > 5 else 0
data = bytearray(random.Random(seed).randbytes(size))
if edit:
    e = random.Random(edit)
    for _ in range(8):
        at = e.randrange(0, max(1, len(data) - 4096))
        data[at:at + 4096] = e.randbytes(4096)
    third = len(data) // 3
    data[third:third] = e.randbytes(20000)
    if fresh:
        data[len(data) - fresh:] = e.randbytes(fresh)
import os
os.makedirs(os.path.dirname(path), exist_ok=True)
open(path, "wb").write(data)
PY
}
put() {
  mkdir -p "$(dirname "$1")"
  printf '%s' "$2" >"$1"
}

# Three releases. game.exe, data/a.dat and data/only.dat change in each
# (incompressible, so update-pack carries them only as patches); data/b.dat
# came with 1.01 (a patch for 1.01, stored for 1.00); data/c.dat is new in
# 1.02 and compresses (a whole payload); old.txt was dropped by 1.01.
R100=$WORK/1.00
R101=$WORK/1.01
R102=$WORK/1.02
bytes "$R100/game.exe" game 60000
bytes "$R101/game.exe" game 60000 game-1.01
bytes "$R102/game.exe" game 60000 game-1.02
bytes "$R100/data/a.dat" a 40000
bytes "$R101/data/a.dat" a 40000 a-1.01
bytes "$R102/data/a.dat" a 40000 a-1.02
bytes "$R100/data/only.dat" only 50000
bytes "$R101/data/only.dat" only 50000 only-1.01
bytes "$R102/data/only.dat" only 50000 only-1.02
bytes "$R101/data/b.dat" b 30000
bytes "$R102/data/b.dat" b 30000 b-1.02
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"".join(b"line %d of c\n" % i for i in range(3000)))' \
  "$R102/data/c.dat"
put "$R100/old.txt" "dropped by 1.01"
for r in "$R100" "$R101" "$R102"; do put "$r/readme.txt" "read me"; done

TITLE=デルタ
REG_T=DELTA
pack() {
  local code=0
  "$PACK" "$@" --title "$TITLE" --reg-t "$REG_T" >"$WORK/pack.out" 2>&1 || code=$?
  [ "$code" = 0 ] || fail "update-pack: exit code $code: $(cat "$WORK/pack.out")"
}

GAME=$WINEPREFIX/drive_c/game
"$WINE" reg add "HKCU\\Software\\CORVID LAMP\\$REG_T" /v GAMEPATH /d 'C:\game' /f >/dev/null

# shellcheck source=tree-listing.sh
source scripts/wine/tree-listing.sh

COMPLETE_CAPTION="${TITLE}のＵＰＤＡＴＥ"
COMPLETE="ＵＰＤＡＴＥが完了しました。"
FAILED="ＵＰＤＡＴＥの失敗"
COPY_FAILED="ファイルコピー失敗"

run() {
  local name=$1 medium=$2 caption=$3 text=$4 code=0
  shift 4
  echo "=== $name"
  "$WINE" "$DRIVER" "$@" "$(windows_path "$medium/update.exe")" "$(windows_path "$medium")" \
    "$caption" "$text" >"$WORK/run.out" 2>&1 || code=$?
  sed 's/^/  /' "$WORK/run.out"
  [ "$code" = 0 ] || fail "$name: the run did not end with the box expected"
}

expect_game() {
  local name=$1 expected=$2
  [ "$(listing "$GAME")" = "$(listing "$expected")" ] || {
    fail "$name: the game folder is not $(basename "$expected") exactly:"
    diff <(listing "$expected") <(listing "$GAME") | sed 's/^/  /' || true
  }
}

# What update-check.exe --game says of the game folder with MEDIUM, in one
# line: its exit code, its verdict, the files it lacks, the files it built
# to other bytes than the record's (with their payloads) and the medium's
# errors (with the files they name).
verdict() {
  local code=0
  "$WINE" "$CHECK" --json --game 'C:\game' "$(windows_path "$1")" >"$WORK/check.json" \
    2>"$WORK/check.err" || code=$?
  python3 - "$WORK/check.json" "$code" <<'PY'
import json, re, sys
try:
    report = json.load(open(sys.argv[1], encoding="utf-8"))
except ValueError:
    sys.exit(print("exit %s, no report" % sys.argv[2]))
game = report.get("game") or {}
wrong = ["%s:%s" % (b["path"], b["payload"]) for b in game.get("built", []) if b["problem"]]
# An error is named by its code and the file it quotes, else the file it is in.
def named(problem):
    quoted = re.search(r"'([^']*)'", problem["message"])
    return "%s:%s" % (problem["code"], quoted.group(1) if quoted else problem.get("file", ""))
errors = sorted(named(p) for p in report["problems"] if p["severity"] == "error")
print("exit %s, %s, lacking [%s], wrong [%s], errors [%s]" % (
    sys.argv[2], game.get("verdict"), " ".join(game.get("lacking", [])), " ".join(wrong),
    " ".join(errors)))
PY
}
expect_verdict() {
  local name=$1 medium=$2 expected=$3 got
  got=$(verdict "$medium")
  echo "  update-check --game: $got"
  [ "$got" = "$expected" ] || fail "$name: update-check --game said: $got; expected: $expected"
}
UPDATES="exit 0, update, lacking [], wrong [], errors []"

# The payload that the record's line for PATH names, for the old file OLD
# (a patch) or for none (the whole line).
payload_of() {
  python3 - "$@" <<'PY'
import hashlib, sys
medium, path = sys.argv[1], sys.argv[2]
old = hashlib.sha256(open(sys.argv[3], "rb").read()).hexdigest() if len(sys.argv) > 3 else None
for line in open(medium + "/update.versions", encoding="utf-8"):
    f = line.rstrip("\n").split(" ")
    if f[0] == "patch" and old and f[2] == old and f[-1] == path:
        print(f[1])
    if f[0] == "whole" and not old and f[-1] == path:
        print(f[1])
PY
}
medium_name() { printf '%s' "${1//\//\\}"; }

MEDIUM=$WORK/medium
pack --delta --old "$R100" --old "$R101" "$R102" "$MEDIUM" --exe "$UPDATE"
# The forms the cases rely on: patches only, a patch beside the stored
# file, a whole payload.
[ ! -e "$MEDIUM/GAME/data/only.dat" ] && [ ! -e "$MEDIUM/GAME/game.exe" ] &&
  [ -e "$MEDIUM/GAME/data/b.dat" ] && [ -n "$(payload_of "$MEDIUM" data/b.dat "$R101/data/b.dat")" ] &&
  [ -n "$(payload_of "$MEDIUM" data/c.dat)" ] ||
  fail "update-pack --delta did not carry the forms the cases need: $(cat "$MEDIUM/update.versions")"

# Each released version becomes 1.02 exactly: patches applied to its own
# files, whole payloads decoded, a stored file copied, the dropped file gone.
for version in "$R100" "$R101"; do
  rm -rf "$GAME"
  cp -r "$version" "$GAME"
  expect_verdict "$(basename "$version")" "$MEDIUM" "$UPDATES"
  run "$(basename "$version") becomes 1.02" "$MEDIUM" "$COMPLETE_CAPTION" "$COMPLETE"
  expect_game "$(basename "$version") updated" "$R102"
done

# A game without the file that only patches carry: refused, the file
# named, nothing written.
rm -rf "$GAME"
cp -r "$R100" "$GAME"
rm "$GAME/data/only.dat"
cp -r "$GAME" "$WORK/lacking"
expect_verdict "the game that lacks a file" "$MEDIUM" \
  "exit 1, refuse, lacking [data/only.dat], wrong [], errors []"
run "a game that lacks a file carried only as patches" "$MEDIUM" "$FAILED" \
  '次のファイルがないため更新できません。\ndata\only.dat'
expect_game "the game that lacks a file" "$WORK/lacking"

# A payload altered on the medium, its list left as packed: refused before
# anything is written, the payload named.
ALTERED=$WORK/altered
cp -r "$MEDIUM" "$ALTERED"
payload=$(payload_of "$MEDIUM" game.exe "$R100/game.exe")
python3 - "$ALTERED/$payload" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x01
open(sys.argv[1], "wb").write(data)
PY
rm -rf "$GAME"
cp -r "$R100" "$GAME"
expect_verdict "an altered payload" "$ALTERED" \
  "exit 1, update, lacking [], wrong [game.exe:$payload], errors [file-differs:$payload]"
run "an altered payload" "$ALTERED" "$COPY_FAILED" \
  "$(medium_name "$payload")は壊れているか、書き換えられています。" --owned
expect_game "the game after an altered payload" "$R100"

# A payload that builds other bytes than the record says, listed and bound
# as any other (a packer's fault): the staging fails, the game stays 1.00,
# the payload named.
WRONG=$WORK/wrong
pack --old "$R100" --old "$R101" "$R102" "$WRONG"
python3 "$DELTA" "$WRONG" "$UPDATE" --old "$R100" --old "$R101" --new "$R102" \
  --form game.exe=whole,patch --form data/only.dat=patch --wrong game.exe >/dev/null
payload=$(payload_of "$WRONG" game.exe "$R100/game.exe")
whole=$(payload_of "$WRONG" game.exe)
rm -rf "$GAME"
cp -r "$R100" "$GAME"
# update-check decodes every whole payload anyway; --game builds the patch.
expect_verdict "a payload that builds other bytes" "$WRONG" \
  "exit 1, update, lacking [], wrong [game.exe:$payload], errors [payload-builds-other-bytes:$whole]"
run "a payload that builds other bytes" "$WRONG" "$COPY_FAILED" \
  "$(medium_name "$payload")は壊れているか、書き換えられています。" --owned
expect_game "the game after a wrong payload" "$R100"

# A large patch: the copy dialog answers while it is applied. Most of the
# new file is new bytes, so the patch is large too and takes a while to
# prove: the bar moves meanwhile, before the staging, and spans the
# payload's bytes and then the file's.
BIG_OLD=$WORK/big-1.00
BIG_NEW=$WORK/big-1.01
bytes "$BIG_OLD/data/big.dat" big $((128 << 20))
bytes "$BIG_NEW/data/big.dat" big $((128 << 20)) big-1.01 $((96 << 20))
# Made at a low level: update-pack's level 19 takes a minute for it.
pack --old "$BIG_OLD" "$BIG_NEW" "$WORK/big"
python3 "$DELTA" "$WORK/big" "$UPDATE" --old "$BIG_OLD" --new "$BIG_NEW" \
  --form data/big.dat=patch --level 3 >/dev/null
BIG_STAGED='C:\game\~update-stage\new\data\big.dat'
rm -rf "$GAME"
cp -r "$BIG_OLD" "$GAME"
expect_verdict "a large patch" "$WORK/big" "$UPDATES"
run "a large patch" "$WORK/big" "$COMPLETE_CAPTION" "$COMPLETE" --answers-while "$BIG_STAGED" \
  --moves-while-proving 'C:\game\~update-stage'
expect_game "the game after a large patch" "$BIG_NEW"
bar_end=$(sed -n 's/.*the bar at [0-9]* of \([0-9]*\) while the payloads were proven.*/\1/p' \
  "$WORK/run.out")
planned=$(($(find "$WORK/big/update.payloads" "$BIG_NEW" -type f -printf '%s+') 0))
[ "$bar_end" = "$planned" ] ||
  fail "a large patch: the bar spans ${bar_end:-nothing}, not the payloads and the files, $planned bytes"

# The close box pressed while the large patch is applied: the run ends
# without a box, the game is 1.00 exactly, without the staging, and the
# medium is as it was packed.
rm -rf "$GAME"
cp -r "$BIG_OLD" "$GAME"
medium_before=$(listing "$WORK/big")
echo "=== closed while a large patch is applied"
code=0
"$WINE" "$DRIVER" --close-while "$BIG_STAGED" "$(windows_path "$WORK/big/update.exe")" \
  "$(windows_path "$WORK/big")" >"$WORK/run.out" 2>&1 || code=$?
sed 's/^/  /' "$WORK/run.out"
[ "$code" = 0 ] || fail "closed amid a patch: the run did not end as a close ends it"
expect_game "the game closed amid a patch" "$BIG_OLD"
[ "$(listing "$WORK/big")" = "$medium_before" ] || fail "closed amid a patch: the medium changed"

if [ "$failures" -ne 0 ]; then
  echo "run-delta: $failures failure(s)"
  exit 1
fi
echo "run-delta: each version became the new release from payloads; damaged payloads and a game lacking patched bytes were refused with the game untouched"
