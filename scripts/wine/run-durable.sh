#!/bin/bash
# A durable commit and one read of the settings: runs whole updates (a
# hand-made medium, a packed one, and one that update-pack made from two
# released trees, with a new folder) under strace and requires, for each,
# that every staged file was synced to the disk before the commit's journal
# was, that the journal was synced (under its temporary name, then renamed)
# before the first game file was moved, and so that no game file was moved
# before every staged file was on the disk: a power cut at any point leaves
# a journal the next run can follow, naming files that hold their bytes.
# Each update must also open update.ini once, so that the bytes parsed are
# the bytes read (and checked). Wine turns FlushFileBuffers into fsync in the
# program's own process; renames and opens are done by the wineserver:
# strace follows both when the wineserver starts under it, so the run
# begins with none running.
#   bash scripts/wine/run-durable.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(cd "${1:-build/win}" && pwd)

TESTS=$BUILD/tests/e2e/e2e_tests.exe
COMMIT_TESTS=$BUILD/tests/e2e/commit_tests.exe
UPDATE=$BUILD/update.exe
for f in "$TESTS" "$COMMIT_TESTS" "$UPDATE"; do
  if [ ! -f "$f" ]; then
    echo "run-durable: $f is missing; build the Windows tree first" >&2
    exit 1
  fi
done
command -v strace >/dev/null || {
  echo "run-durable: strace is not installed (scripts/setup.sh installs it)" >&2
  exit 1
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# shellcheck source=prefix.sh
source "$ROOT/scripts/wine/prefix.sh" null
trap wine_prefix_cleanup EXIT
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w

TRACE=$WINE_TEST_ROOT/trace
UPDATES=(RunTest.CompleteCopiesSelectedFilesAndNamesTitle
  Media/MediumProofTest.UpdatesOnlyWhatThePublisherPacked/PackedAndStamped)
COMMIT_UPDATES=(CommitTest.FullUpdateLeavesTheNewReleaseExactly)
filter=$(IFS=:; echo "${UPDATES[*]}")
commit_filter=$(IFS=:; echo "${COMMIT_UPDATES[*]}")
export UPDATE_EXE
UPDATE_EXE=$(windows_path "$UPDATE")
# One traced shell runs both programs, so that the one wineserver they
# share starts under strace. -s 256: the programs' paths in execve's
# arguments whole.
strace -f -y -qq -s 256 -o "$TRACE" \
  -e trace=fsync,fdatasync,rename,renameat,renameat2,open,openat,openat2,execve,exit_group \
  bash -c '"$WINE" "$1" --gtest_color=no --gtest_filter="$2" &&
    "$WINE" "$3" --gtest_color=no --gtest_filter="$4"' \
  durable "$TESTS" "$filter" "$COMMIT_TESTS" "$commit_filter"
"$WINESERVER" -w

python3 - "$TRACE" "$((${#UPDATES[@]} + ${#COMMIT_UPDATES[@]}))" <<'EOF'
import os, re, sys
# The wineserver renames by the prefix's dosdevices name; strace -y shows a
# descriptor's real path. The staging is gone by now: only the folders that
# still exist are resolved.
def real(path):
    return os.path.realpath(path)

STAGE = "/~update-stage/"
def staged(path):
    return STAGE + "new/" in path
def in_stage(path):
    return STAGE in path

# One update.exe run, from its execve to its exit_group: the calls that any
# process made meanwhile (the wineserver renames and opens for its clients),
# numbered in the order strace saw them end (a sync) or begin (a rename).
class Run:
    def __init__(self):
        self.ini_reads = []
        self.synced = {}      # staged file -> number of its last fsync
        self.journal_sync = None
        self.journal_named = None
        self.game_renames = []  # (number, from, to)
        self.moved_in = []      # staged files renamed into the game

runs = []
running = None
pending = {}
number = 0
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"(\d+)\s+(.*)", line)
    if not m:
        continue
    pid, call = m.groups()
    number += 1
    # An exit never resumes.
    if call.startswith("exit_group(") and pid == running:
        running = None
        continue
    began = number
    if call.startswith("<..."):
        began, start = pending.pop(pid, (number, ""))
        call = start + call
    elif call.endswith("<unfinished ...>"):
        pending[pid] = (number, call)
        continue
    ok = call.rstrip().endswith("= 0")
    if re.match(r'execve\(.*"[^"]*\\\\update\.exe"', call) and ok:
        running = pid
        runs.append(Run())
        continue
    if running is None:
        continue
    run = runs[-1]
    s = re.match(r"f(?:data)?sync\(\d+<(.*)>", call)
    if s and ok:
        path = real(s.group(1))
        if staged(path):
            run.synced[path] = number
        elif path.endswith(STAGE + "journal.tmp"):
            run.journal_sync = number
        continue
    o = re.match(r'open(?:at2?)?\((?:[^,"]*, )?"([^"]*)", ([A-Z0-9_|]+)', call)
    if o and os.path.basename(o.group(1)).lower() == "update.ini":
        if not re.search(r"O_WRONLY|O_RDWR|O_CREAT", o.group(2)):
            run.ini_reads.append(call.strip())
        continue
    r = re.match(r'rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)"', call)
    if r and ok:
        source, target = real(r.group(1)), real(r.group(2))
        if source.endswith(STAGE + "journal.tmp") and target.endswith(STAGE + "journal"):
            run.journal_named = began
        elif in_stage(source) != in_stage(target):
            run.game_renames.append((began, source, target))
            if staged(source):
                run.moved_in.append(source)

updates = int(sys.argv[2])
failures = []
commits = 0
moved = 0
for index, run in enumerate(runs):
    name = f"update {index + 1}"
    # A start that Wine failed before the program ran (the harness starts it
    # again) reads nothing and moves nothing.
    if len(run.ini_reads) > 1:
        failures.append(f"{name} opened update.ini {len(run.ini_reads)} times, not once:")
        failures.extend("  " + call for call in run.ini_reads)
    if not run.game_renames:
        continue
    commits += 1
    moved += len(run.moved_in)
    first_move = run.game_renames[0][0]
    last_sync = max(run.synced.values(), default=0)
    for path in run.moved_in:
        if path not in run.synced:
            failures.append(f"{name}: {path} was moved into the game without an fsync")
    if run.journal_sync is None:
        failures.append(f"{name}: game files were moved without a journal synced to the disk")
        continue
    if last_sync > run.journal_sync:
        late = [p for p, n in run.synced.items() if n > run.journal_sync]
        failures.append(f"{name}: staged files synced after the journal: {late}")
    if run.journal_named is None or not run.journal_sync < run.journal_named < first_move:
        failures.append(f"{name}: the journal was not synced, then named, before the first move "
                        f"(sync {run.journal_sync}, rename {run.journal_named}, "
                        f"first move {first_move}: {run.game_renames[0][1]})")
    if last_sync > first_move:
        failures.append(f"{name}: a game file was moved before every staged file was synced "
                        f"({run.game_renames[0][1]} -> {run.game_renames[0][2]})")
if sum(1 for run in runs if len(run.ini_reads) == 1) != updates and not failures:
    failures.append(f"{len(runs)} starts of update.exe for {updates} updates opened update.ini "
                    f"{[len(run.ini_reads) for run in runs]} times")
if commits != updates:
    failures.append(f"{commits} of {updates} updates were seen to commit; the trace proves nothing "
                    "for the others")
for failure in failures:
    print("FAIL: " + failure)
if failures:
    sys.exit(1)
print(f"run-durable: {updates} updates synced each of their {moved} staged files before the "
      f"journal, and the journal before the first game file moved; each opened update.ini once")
EOF
