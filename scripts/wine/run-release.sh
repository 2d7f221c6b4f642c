#!/bin/bash
# update.exe leaves exactly the new release, end to end: a medium packed by
# the native update-pack from a released version that has files and a
# folder the new one dropped, and files the game rewrites (--user-data), run
# under Wine against a player's game folder; each run is driven to the box
# that ends it, and the game folder is compared file by file, and folder by
# folder, with what the update promises. Nothing of the staging may be left.
#   bash scripts/wine/run-release.sh WINDOWS_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(cd "${1:?usage: run-release.sh WINDOWS_BUILD_DIR}" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8

DRIVER=$BUILD/tests/e2e/run_to_box.exe
UPDATE=${UPDATE_EXE:-$BUILD/update.exe}
if [ ! -f "$DRIVER" ] || [ ! -f "$UPDATE" ]; then
  cmake --build "$BUILD" --target run_to_box update -j2
fi

# shellcheck source=native-tools.sh
source scripts/wine/native-tools.sh
PACK=$NATIVE_PACK
CHECK=$NATIVE_CHECK

# shellcheck source=scripts/wine/prefix.sh
source scripts/wine/prefix.sh null
trap wine_prefix_cleanup EXIT
WORK=$WINE_TEST_ROOT/release
mkdir -p "$WORK"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

put() {
  mkdir -p "$(dirname "$1")"
  printf '%s' "$2" >"$1"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# 1.00 as its installer left it, and 1.01. 1.01 renamed the compiled
# script (old/script.rpyc dropped, with its folder), dropped a plugin from a
# folder it keeps none of, and a note; config.ini, save/ and *.sav are the
# game's to rewrite.
R100=$WORK/1.00
R101=$WORK/1.01
put "$R100/game.exe" "game 1.00"
put "$R100/data/a.dat" "a of 1.00"
put "$R100/old/script.rpyc" "compiled script 1.00"
put "$R100/old/sub/x.dat" "x of 1.00"
put "$R100/plugins/p1.dll" "plugin 1"
put "$R100/notes.txt" "notes of 1.00"
put "$R100/readme.txt" "read me"
put "$R100/config.ini" "default settings"
put "$R100/save/system.dat" "empty system save"
put "$R100/slot1.sav" "empty slot"
put "$R101/game.exe" "game 1.01"
put "$R101/data/a.dat" "a of 1.01"
put "$R101/new/script.rpyc" "compiled script 1.01"
put "$R101/readme.txt" "read me"
put "$R101/config.ini" "default settings of 1.01"
put "$R101/save/system.dat" "empty system save 1.01"
put "$R101/slot1.sav" "empty slot 1.01"

TITLE=リリース
REG_T=RELEASE
code=0
"$PACK" --old "$R100" "$R101" "$WORK/medium" --title "$TITLE" --reg-t "$REG_T" \
  --user-data config.ini --user-data save/ --user-data '*.sav' --exe "$UPDATE" \
  >"$WORK/pack.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "update-pack: exit code $code: $(cat "$WORK/pack.out")"

GAME=$WINEPREFIX/drive_c/game
"$WINE" reg add "HKCU\\Software\\CORVID LAMP\\$REG_T" /v GAMEPATH /d 'C:\game' /f >/dev/null

# shellcheck source=tree-listing.sh
source scripts/wine/tree-listing.sh

COMPLETE_CAPTION="${TITLE}のＵＰＤＡＴＥ"
COMPLETE="ＵＰＤＡＴＥが完了しました。"

run() {
  local name=$1 caption=$2 text=$3 code=0
  echo "=== $name"
  "$WINE" "$DRIVER" "$(windows_path "$WORK/medium/update.exe")" "$(windows_path "$WORK/medium")" \
    "$caption" "$text" >"$WORK/run.out" 2>&1 || code=$?
  sed 's/^/  /' "$WORK/run.out"
  [ "$code" = 0 ] || fail "$name: the run did not end with the box expected"
}

expect_listing() {
  local name=$1 expected=$2
  [ "$(listing "$GAME")" = "$expected" ] || {
    fail "$name: the game folder is not what the update promises:"
    diff <(echo "$expected") <(listing "$GAME") | sed 's/^/  /' || true
  }
}

# A player's 1.00: the game rewrote its settings and saves, the player added
# a plugin of their own beside the dropped one, edited the dropped note and
# took screenshots.
player_game() {
  rm -rf "$GAME"
  cp -r "$R100" "$GAME"
  put "$GAME/config.ini" "my settings"
  put "$GAME/save/system.dat" "my system save"
  put "$GAME/save/slot2.dat" "my second save"
  put "$GAME/slot1.sav" "my slot"
  put "$GAME/plugins/mine.dll" "my plugin"
  put "$GAME/notes.txt" "notes of 1.00, and mine"
  put "$GAME/screenshots/s1.png" "a screenshot"
}

# What the player's game becomes: 1.01 exactly, with the player's own
# files, the rewritten ones and the changed dropped note kept; the dropped
# script's folder gone, the plugin folder kept for the player's plugin.
expected_after() {
  local expected=$WORK/expected
  rm -rf "$expected"
  cp -r "$R101" "$expected"
  put "$expected/config.ini" "my settings"
  put "$expected/save/system.dat" "my system save"
  put "$expected/save/slot2.dat" "my second save"
  put "$expected/slot1.sav" "my slot"
  put "$expected/plugins/mine.dll" "my plugin"
  put "$expected/notes.txt" "notes of 1.00, and mine"
  put "$expected/screenshots/s1.png" "a screenshot"
  listing "$expected"
}

player_game
"$CHECK" --json --game "$GAME" "$WORK/medium" >"$WORK/check.json" || fail "update-check --game"
python3 - "$WORK/check.json" <<'PY' || fail "update-check --game does not give the plan the update carries out"
import json, sys
game = json.load(open(sys.argv[1]))["game"]
assert game["verdict"] == "update", game
assert sorted(game["remove"]) == ["old/script.rpyc", "old/sub/x.dat", "plugins/p1.dll"], game
assert sorted(game["replace"]) == ["data/a.dat", "game.exe"], game
assert sorted(game["add"]) == ["new/script.rpyc"], game
PY
run "a full update of a player's 1.00" "$COMPLETE_CAPTION" "$COMPLETE"
expect_listing "the updated game" "$(expected_after)"

# Rewritable files the player does not have are installed as released.
player_game
rm "$GAME/config.ini" "$GAME/slot1.sav"
rm -r "$GAME/save"
run "an update where the game's own files are missing" "$COMPLETE_CAPTION" "$COMPLETE"
expected=$(expected_after)
expected=$(grep -v -e '^config.ini ' -e '^slot1.sav ' -e '^save/' <<<"$expected")
expected=$( (echo "$expected"
  echo "config.ini $(printf '%s' "default settings of 1.01" | sha256sum | cut -d' ' -f1)"
  echo "save/"
  echo "save/system.dat $(printf '%s' "empty system save 1.01" | sha256sum | cut -d' ' -f1)"
  echo "slot1.sav $(printf '%s' "empty slot 1.01" | sha256sum | cut -d' ' -f1)") |
  LC_ALL=C sort)
[ "$(listing "$GAME" | LC_ALL=C sort)" = "$expected" ] || {
  fail "the missing rewritable files were not installed as released:"
  diff <(echo "$expected") <(listing "$GAME" | LC_ALL=C sort) | sed 's/^/  /' || true
}

# Run again on the updated game: nothing is left to do.
run "a second run on the updated game" "$COMPLETE_CAPTION" "このＵＰＤＡＴＥはすでに適用されています。"

if [ "$failures" -ne 0 ]; then
  echo "run-release: $failures failure(s)"
  exit 1
fi
echo "run-release: the game holds the new release, the player's files and nothing else"
