#!/bin/bash
# scripts/setup.sh against stand-ins for apt-get, dpkg, dpkg-query and id,
# first on PATH: a mirror whose i386 indexes fail as a mirror mid-sync does,
# a sound one, a second run, an amd64 package that cannot be installed, and
# an i386 architecture the machine had before; then the fetch of zstd's
# source package: the deb-src entries it adds (or finds), a fetch that
# fails, another version, a folder that is not the fetched one. Needs no
# root, no network.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
WORK=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
failures=0

fail() {
  echo "setup_fallback_test: $CASE: $*" >&2
  failures=$((failures + 1))
}

# The stand-ins keep the machine's state in $STATE: installed packages one a
# line (installed), foreign architectures (arches), every call (calls), the
# sources entries apt reads besides setup's own (targets: "TYPE URI SUITE
# COMPONENT FILE:N", as apt-get indextargets prints them), the sources.list.d
# that setup writes into (sources.list.d).
mkdir -p "$WORK/bin"
cat >"$WORK/bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$STATE/calls"
# The deb-src entries of setup's own deb822 file, one a suite.
own_entries() {
  local file
  for file in "$STATE"/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v f="$file" 'BEGIN { RS = "" } /Types: deb-src/ {
      uri = ""; suite = ""; key = ""
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^URIs: /) uri = substr(lines[i], 7)
        if (lines[i] ~ /^Suites: /) suite = substr(lines[i], 9)
        if (lines[i] ~ /^Signed-By: /) key = substr(lines[i], 12)
      }
      print "deb-src " uri "/ " suite " main " f ":" NR " " key }' "$file"
  done
}
# apt refuses a repository whose entries name different keys: each deb
# entry's key is in keys ("SUITE KEY").
check_keys() {
  local type uri suite component entry key want
  while read -r type uri suite component entry key; do
    want=$(awk -v s="$suite" '$1 == s { print $2 }' "$STATE/keys" 2>/dev/null)
    if [ "$key" != "$want" ]; then
      echo "E: Conflicting values set for option Signed-By regarding source $uri $suite: $want != $key" >&2
      exit 100
    fi
  done < <(own_entries)
}
case " $* " in
  *" indextargets "*)
    check_keys
    # As apt prints them: no line feed after the last.
    printf '%s' "$(cat "$STATE/targets" 2>/dev/null; own_entries | cut -d' ' -f1-5)"
    exit 0
    ;;
  *" source "*)
    check_keys
    if [ -n "${STUB_SOURCE_FAILS:-}" ]; then
      echo "E: Failed to fetch http://deb.debian.org/debian-security/pool/updates/main/libz/libzstd/x.dsc  404  Not Found" >&2
      exit 100
    fi
    if ! grep -q "^deb-src" "$STATE/targets" 2>/dev/null && [ -z "$(own_entries)" ]; then
      echo "E: You must put some 'deb-src' URIs in your sources.list" >&2
      exit 100
    fi
    wanted=${!#}
    wanted=${wanted#*=}
    mkdir -p libzstd-1.5.4+dfsg2/lib/decompress
    : >libzstd-1.5.4+dfsg2/lib/zstd.h
    : >libzstd-1.5.4+dfsg2/lib/decompress/zstd_decompress.c
    printf 'Source: libzstd\nVersion: %s\n' "${STUB_SOURCE_VERSION:-$wanted}" >"libzstd_$wanted.dsc"
    exit 0
    ;;
esac
for arg in "$@"; do
  case $arg in
    update) exit "${STUB_UPDATE_RC:-0}" ;;
  esac
done
pkgs=()
for arg in "$@"; do
  case $arg in
    install | -* | Acquire*) ;;
    *) pkgs+=("$arg") ;;
  esac
done
for p in "${pkgs[@]}"; do
  # An i386 index of another date: apt resolves by removing an installed
  # package unless told not to.
  if [[ $p == *:i386 ]] && [ -n "${STUB_I386_REMOVES:-}" ]; then
    if [[ " $* " == *" --no-remove "* ]]; then
      echo "E: Packages need to be removed but remove is disabled." >&2
      exit 100
    fi
    grep -vxF "$STUB_I386_REMOVES" "$STATE/installed" >"$STATE/installed.new"
    mv "$STATE/installed.new" "$STATE/installed"
  fi
  if [[ $p == *:i386 ]] && [ -n "${STUB_BROKEN_I386:-}" ]; then
    echo "E: Unable to correct problems, you have held broken packages." >&2
    exit 100
  fi
  if [ "$p" = "${STUB_UNINSTALLABLE:-}" ]; then
    echo "E: Unable to locate package $p" >&2
    exit 100
  fi
done
printf '%s\n' "${pkgs[@]}" >>"$STATE/installed"
STUB
cat >"$WORK/bin/dpkg" <<'STUB'
#!/bin/bash
echo "dpkg $*" >>"$STATE/calls"
case $1 in
  --print-foreign-architectures) cat "$STATE/arches" ;;
  --add-architecture) echo "$2" >>"$STATE/arches" ;;
  --remove-architecture) grep -vx "$2" "$STATE/arches" >"$STATE/arches.new"; mv "$STATE/arches.new" "$STATE/arches" ;;
esac
STUB
cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/bin/bash
# dpkg-query -W -f=FORMAT [PACKAGE]
format=${2#-f=}
if [ $# -ge 3 ]; then
  grep -qxF "$3" "$STATE/installed" || { echo "dpkg-query: no packages found matching $3" >&2; exit 1; }
  printf 'install ok installed'
  exit 0
fi
if [ "$format" = '${Architecture}\n' ]; then
  while read -r p; do [[ $p == *:i386 ]] && echo i386 || echo amd64; done <"$STATE/installed"
fi
STUB
printf '#!/bin/sh\necho "${STUB_UID:-0}"\n' >"$WORK/bin/id"
chmod +x "$WORK/bin/"*

# The amd64 list, as setup.sh declares it.
mapfile -t AMD64 < <(sed -n '/^PACKAGES=(/,/^)/p' scripts/setup.sh | sed '1d;$d' | tr ' ' '\n' | sed '/^$/d')
[ ${#AMD64[@]} -gt 10 ] || { echo "setup_fallback_test: could not read setup.sh's package list" >&2; exit 1; }

ZSTD_VERSION=$(sed -n 's/^ZSTD_VERSION=//p' scripts/setup.sh)
[ -n "$ZSTD_VERSION" ] || { echo "setup_fallback_test: could not read setup.sh's zstd version" >&2; exit 1; }

# run_setup CASE [VAR=VALUE...]: a run of setup.sh on the current state.
run_setup() {
  CASE=$1
  shift
  env "$@" PATH="$WORK/bin:$PATH" STATE="$STATE" SETUP_RETRY_DELAY=0 \
    UPDATER_ZSTD_DIR="$STATE/third_party/zstd" SETUP_APT_SOURCES_DIR="$STATE/sources.list.d" \
    bash "$ROOT/scripts/setup.sh" >"$STATE/out" 2>&1
}
# A machine as Debian's images come: deb822 entries for the release, its
# updates and its security suite, with a key, and no deb-src.
fresh_state() {
  STATE=$WORK/$1
  mkdir -p "$STATE/sources.list.d"
  : >"$STATE/installed"
  : >"$STATE/arches"
  : >"$STATE/calls"
  cat >"$STATE/debian.sources" <<'EOF'
# A comment alone is no stanza.

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-security-key.gpg
EOF
  cat >"$STATE/targets" <<EOF
deb http://deb.debian.org/debian/ bookworm main $STATE/debian.sources:1
deb http://deb.debian.org/debian/ bookworm-updates main $STATE/debian.sources:1
deb http://deb.debian.org/debian-security/ bookworm-security main $STATE/debian.sources:2
EOF
  printf '%s\n' "bookworm /usr/share/keyrings/debian-archive-keyring.gpg" \
    "bookworm-security /usr/share/keyrings/debian-security-key.gpg" >"$STATE/keys"
}
# The zstd source as a run before left it.
fetched_before() {
  mkdir -p "$STATE/third_party/zstd"
  echo "$ZSTD_VERSION" >"$STATE/third_party/zstd/.debian-version"
}
has_source() {
  [ "$(cat "$STATE/third_party/zstd/.debian-version" 2>/dev/null)" = "$ZSTD_VERSION" ] ||
    fail "the zstd source is not in place"
  [ -f "$STATE/third_party/zstd/lib/decompress/zstd_decompress.c" ] || fail "the unpacked tree is not in place"
}
no_source() {
  [ -e "$STATE/third_party/zstd" ] && fail "a zstd source folder was left"
  ls -d "$STATE"/third_party/.zstd-fetch.* >/dev/null 2>&1 && fail "a half-made fetch was left"
}
has_all_amd64() {
  local p
  for p in "${AMD64[@]}"; do
    grep -qxF "$p" "$STATE/installed" || { fail "$p was not installed"; return; }
  done
}
calls() { grep -c -- "$1" "$STATE/calls"; }

# A mirror whose i386 indexes fail: every update exits 100 and wine32
# cannot be installed.
fresh_state broken
run_setup "broken mirror" STUB_UPDATE_RC=100 STUB_BROKEN_I386=1 || fail "exit status $? (want 0)"
has_all_amd64
grep -qxF wine32:i386 "$STATE/installed" && fail "wine32:i386 reported installed"
[ "$(calls 'apt-get -o Acquire::Retries=3 update')" -ge 3 ] || fail "apt-get update was not tried three times"
grep -q "could not be installed" "$STATE/out" || fail "no report that wine32 is missing"
grep -q "x64 build" "$STATE/out" || fail "the report does not say the suites run on the x64 build"
grep -q "bash scripts/setup.sh" "$STATE/out" || fail "the report does not say how to retry"
grep -q "^dpkg --remove-architecture i386" "$STATE/calls" || fail "the i386 architecture was not removed"
[ -s "$STATE/arches" ] && fail "i386 is still a foreign architecture"

# The same mirror once it is sound again: the retry of the report installs
# wine32 and keeps the architecture.
run_setup "retry on a sound mirror" || fail "exit status $? (want 0)"
grep -qxF wine32:i386 "$STATE/installed" || fail "wine32:i386 not installed"
grep -qx i386 "$STATE/arches" || fail "the i386 architecture is not there"

# A sound mirror from the start: as before the fallback existed.
fresh_state sound
run_setup "sound mirror" || fail "exit status $? (want 0)"
has_all_amd64
grep -qxF wine32:i386 "$STATE/installed" || fail "wine32:i386 not installed"
grep -qx i386 "$STATE/arches" || fail "the i386 architecture is not there"
[ "$(calls 'update')" = 3 ] || fail "apt-get update ran $(calls update) times (want one a step)"
has_source
grep -q "^apt-get source -q libzstd=$ZSTD_VERSION\$" "$STATE/calls" || fail "the source was not fetched at the pinned version"
own=$STATE/sources.list.d/updater-deb-src.sources
[ "$(grep -c '^Types: deb-src$' "$own")" = 2 ] || fail "not one deb822 deb-src stanza a suite: $(cat "$own")"
grep -q "^URIs: http://deb.debian.org/debian-security$" "$own" || fail "the security suite's mirror is not the deb entry's"
grep -q "^Signed-By: /usr/share/keyrings/debian-security-key.gpg$" "$own" ||
  fail "the security suite's key is not the deb entry's"
grep -q "bookworm-updates" "$own" && fail "a deb-src entry for a suite that does not hold the source"
grep -q "remove-architecture" "$STATE/calls" && fail "the i386 architecture was removed"
: >"$STATE/calls"
run_setup "second run" || fail "exit status $? (want 0)"
[ -s "$STATE/calls" ] && grep -q "^apt-get\|add-architecture" "$STATE/calls" && fail "a second run called apt-get or dpkg: $(cat "$STATE/calls")"

# The deb-src entries exist, one-line, in another file: none is added. Keys
# of one-line entries come from their signed-by option.
fresh_state deb_src_there
cat >"$STATE/main.list" <<'EOF'
deb [signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example/debian bookworm main
deb-src [signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example/debian bookworm main
EOF
printf '%s\n' "deb http://mirror.example/debian/ bookworm main $STATE/main.list:1" \
  "deb-src http://mirror.example/debian/ bookworm main $STATE/main.list:2" \
  "deb-src http://deb.debian.org/debian-security/ bookworm-security main $STATE/debian.sources:3" \
  >"$STATE/targets"
run_setup "deb-src entries there" || fail "exit status $? (want 0)"
[ -e "$STATE/sources.list.d/updater-deb-src.sources" ] && fail "added deb-src entries that were there"
has_source
fresh_state one_line
echo "deb [arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example/debian bookworm main" \
  >"$STATE/main.list"
echo "deb http://mirror.example/debian/ bookworm main $STATE/main.list:1" >"$STATE/targets"
printf '%s\n' "bookworm /etc/apt/keyrings/mirror.gpg" >"$STATE/keys"
run_setup "one-line deb entries" || fail "exit status $? (want 0): $(cat "$STATE/out")"
grep -q "^URIs: http://mirror.example/debian$" "$STATE/sources.list.d/updater-deb-src.sources" ||
  fail "the release's deb-src entry is not on the deb entry's mirror"
has_source

# A fetch that fails stops the set-up: the Windows build cannot be made.
fresh_state fetch_fails
run_setup "fetch fails" STUB_SOURCE_FAILS=1 && fail "exit status 0 (want an error)"
grep -q "could not fetch zstd's source package" "$STATE/out" || fail "the error does not say what failed"
grep -q "Windows build cannot be made" "$STATE/out" || fail "the error does not say what it stops"
no_source
run_setup "fetch retried" || fail "exit status $? (want 0)"
has_source

# Another version than the one measured is refused, and so is a folder in
# the source's place that setup did not fetch.
fresh_state other_version
run_setup "another version" STUB_SOURCE_VERSION=1.5.4+dfsg2-5+deb12u1 && fail "exit status 0 (want an error)"
grep -q "refused" "$STATE/out" || fail "the error does not say the version was refused"
no_source
fresh_state other_folder
mkdir -p "$STATE/third_party/zstd"
echo 1.5.5 >"$STATE/third_party/zstd/.debian-version"
run_setup "a folder of another version" && fail "exit status 0 (want an error)"
grep -q "remove it" "$STATE/out" || fail "the error does not say what to do"
[ "$(cat "$STATE/third_party/zstd/.debian-version")" = 1.5.5 ] || fail "the folder was changed"

# A mid-sync i386 index whose resolution would remove an amd64 package:
# wine32 is given up, the package stays.
fresh_state removes
run_setup "i386 install would remove a package" STUB_I386_REMOVES=wine64 || fail "exit status $? (want 0)"
has_all_amd64
grep -qxF wine32:i386 "$STATE/installed" && fail "wine32:i386 reported installed"
grep -q "could not be installed" "$STATE/out" || fail "no report that wine32 is missing"

# An amd64 package that cannot be installed is an error that names it.
fresh_state uninstallable
run_setup "amd64 package missing" STUB_UNINSTALLABLE=wine64 && fail "exit status 0 (want an error)"
grep -q "could not install.*wine64" "$STATE/out" || fail "the error does not name the packages"

# An i386 architecture the machine had before the run is left alone.
fresh_state had_i386
echo i386 >"$STATE/arches"
run_setup "i386 there before" STUB_UPDATE_RC=100 STUB_BROKEN_I386=1 || fail "exit status $? (want 0)"
grep -qx i386 "$STATE/arches" || fail "removed an i386 architecture it had not added"

# Without root, a missing wine32 alone does not stop the tests; a missing
# amd64 package does.
fresh_state not_root
printf '%s\n' "${AMD64[@]}" >"$STATE/installed"
run_setup "not root, source missing" STUB_UID=1000 && fail "exit status 0 (want an error)"
grep -q "run as root" "$STATE/out" || fail "does not say to run as root"
[ -e "$STATE/sources.list.d/updater-deb-src.sources" ] && fail "wrote apt's sources without root"
fetched_before
: >"$STATE/calls"
run_setup "not root, wine32 missing" STUB_UID=1000 || fail "exit status $? (want 0)"
grep -q "^apt-get\|^dpkg --add" "$STATE/calls" && fail "tried to install without root"
grep -q "x64 build" "$STATE/out" || fail "does not say the suites run on the x64 build"
sed -i '/^wine64$/d' "$STATE/installed"
run_setup "not root, wine64 missing" STUB_UID=1000 && fail "exit status 0 (want an error)"

if [ "$failures" -gt 0 ]; then
  echo "setup_fallback_test: $failures failures" >&2
  exit 1
fi
echo "setup_fallback_test: broken mirror, sound mirror, second run, deb-src there, one-line entries, fetch fails, another version, another folder, removal refused, missing package, earlier i386, not root: passed"
