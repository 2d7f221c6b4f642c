#!/bin/bash
# Installs every Debian package the build, the tests and the demo need, and
# fetches the zstd source package that update.exe's decoder is built from.
# Safe to run again: it installs and fetches only what is missing.
#
# A mirror can be mid-sync for one architecture for hours ("File has
# unexpected size ... Mirror sync in progress?"). Only Wine's 32-bit half
# needs the i386 indexes, so it is installed in a step of its own that may
# fail: the Windows suites then run on the x64 build instead of the shipped
# x86 one. Everything else must install.
set -euo pipefail

PACKAGES=(
  cmake make g++ clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev libssl-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb x11-apps imagemagick fonts-ipafont-gothic locales
  osslsigncode openssl python3 strace
  libzstd-dev dpkg-dev zstd
)
# The shipped program is 32-bit: Wine runs it through its WoW64 support,
# which needs the i386 half of Wine.
WINE32=wine32:i386
RETRY_DELAY=${SETUP_RETRY_DELAY:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# update.exe decodes payloads with zstd's own decoder, built from the source
# package of the very version whose size and speed were measured (the same
# version is checked by cmake/zstd-decoder.cmake). Debian keeps it in the
# security suite, so both it and the release get a deb-src entry.
ZSTD_SOURCE=libzstd
ZSTD_VERSION=1.5.4+dfsg2-5
ZSTD_DIR=${UPDATER_ZSTD_DIR:-$ROOT/third_party/zstd-1.5.4}
ZSTD_SUITES=(bookworm bookworm-security)
APT_SOURCES_DIR=${SETUP_APT_SOURCES_DIR:-/etc/apt/sources.list.d}
DEB_SRC_FILE=$APT_SOURCES_DIR/updater-deb-src.sources

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: $1 needs root" >&2
    exit 1
  fi
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# A failed index is ignored by apt (it keeps the old one or none); what
# cannot be installed without it fails later, in the step that needs it.
update_indexes() {
  local try
  for try in 1 2 3; do
    if apt-get -o Acquire::Retries=3 update -q; then
      return 0
    fi
    [ "$try" = 3 ] || sleep "$RETRY_DELAY"
  done
  echo "setup: warning: apt-get update still fails for some indexes after 3 tries; going on with the others" >&2
}

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  need_root "installing ${missing[*]}"
  echo "setup: installing ${missing[*]}"
  update_indexes
  if ! apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "setup: error: could not install ${missing[*]}" >&2
    exit 1
  fi
}

# The Signed-By of the sources entry FILE:N (a deb822 stanza's number or a
# one-line entry's line): apt refuses two entries of one repository whose
# keys differ, so a deb-src entry must name the same key as its deb twin.
signed_by_of() {
  local file=${1%:*} n=${1##*:}
  case $file in
    *.sources)
      # Paragraphs of comments alone are no stanzas to apt.
      awk -v n="$n" 'BEGIN { RS = ""; FS = "\n" }
        { real = 0; for (i = 1; i <= NF; i++) if ($i !~ /^#/) real = 1; k += real }
        real && k == n { for (i = 1; i <= NF; i++) if (sub(/^Signed-By:[ \t]*/, "", $i)) print $i }' "$file"
      ;;
    *) sed -n "${n}s/.*signed-by=\([^] ]*\).*/\1/p" "$file" ;;
  esac
}

# Adds a deb-src entry, in a file of our own, for each suite that holds the
# zstd source and has a deb entry but no deb-src one; the same mirror and key.
add_deb_src() {
  local targets suite uri entry stanzas=""
  # Every entry apt reads, whatever the file's format, one a line.
  if ! targets=$(apt-get indextargets --no-release-info \
    --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(SOURCESENTRY)'); then
    echo "setup: error: apt cannot read its list of sources" >&2
    exit 1
  fi
  for suite in "${ZSTD_SUITES[@]}"; do
    if awk -v s="$suite" '$1 == "deb-src" && $3 == s && $4 == "main" { found = 1 } END { exit !found }' \
      <<<"$targets"; then
      continue
    fi
    read -r _ uri _ _ entry < <(awk -v s="$suite" '$1 == "deb" && $3 == s && $4 == "main"' <<<"$targets") || true
    if [ -z "${uri:-}" ]; then
      uri=http://deb.debian.org/debian
      [ "$suite" = bookworm ] || uri=http://deb.debian.org/debian-security
      entry=""
    fi
    stanzas+="${stanzas:+$'\n'}Types: deb-src
URIs: ${uri%/}
Suites: $suite
Components: main
"
    local key=""
    [ -z "$entry" ] || key=$(signed_by_of "$entry")
    [ -z "$key" ] || stanzas+="Signed-By: $key
"
    uri=""
  done
  [ -n "$stanzas" ] || return 0
  echo "setup: adding deb-src entries for zstd's source package: $DEB_SRC_FILE"
  {
    echo "# Added by the updater's scripts/setup.sh: Debian's zstd source package."
    printf '%s' "$stanzas"
  } >"$DEB_SRC_FILE"
  if ! apt-get indextargets --no-release-info >/dev/null; then
    rm -f "$DEB_SRC_FILE"
    echo "setup: error: apt does not accept the deb-src entries setup wrote (removed again);" \
      "add a deb-src entry for ${ZSTD_SUITES[*]} main by hand, then run setup again" >&2
    exit 1
  fi
}

# Fetches and unpacks the zstd source package into $ZSTD_DIR, unless it is
# there. The folder appears whole or not at all: it is unpacked beside it
# and renamed, with the version it holds in .debian-version.
fetch_zstd_source() {
  if [ -f "$ZSTD_DIR/.debian-version" ] && [ "$(cat "$ZSTD_DIR/.debian-version")" = "$ZSTD_VERSION" ]; then
    return 0
  fi
  if [ -e "$ZSTD_DIR" ]; then
    echo "setup: error: $ZSTD_DIR is there but does not hold zstd's source $ZSTD_VERSION" \
      "as setup fetches it; remove it and run setup again" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    add_deb_src
    update_indexes
  fi
  echo "setup: fetching zstd's source package ($ZSTD_SOURCE $ZSTD_VERSION) into $ZSTD_DIR"
  local parent work tree
  parent=$(dirname "$ZSTD_DIR")
  mkdir -p "$parent"
  work=$(mktemp -d "$parent/.zstd-fetch.XXXXXX")
  # As root apt warns that it downloads unsandboxed: harmless here.
  if ! (cd "$work" && apt-get source -q "$ZSTD_SOURCE=$ZSTD_VERSION"); then
    rm -rf "$work"
    local hint="check the network and the deb-src entries, then run setup again"
    [ "$(id -u)" -eq 0 ] || hint="to add the deb-src entries it needs, run as root: bash scripts/setup.sh"
    echo "setup: error: could not fetch zstd's source package $ZSTD_SOURCE $ZSTD_VERSION with" \
      "apt-get source; update.exe's decoder is built from it, so the Windows build cannot be made" \
      "without it ($hint)" >&2
    exit 1
  fi
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
  if ! grep -qx "Version: $ZSTD_VERSION" "$work"/*.dsc 2>/dev/null || [ "$(wc -l <<<"$tree")" != 1 ] ||
    [ ! -f "$tree/lib/zstd.h" ] || [ ! -f "$tree/lib/decompress/zstd_decompress.c" ]; then
    rm -rf "$work"
    echo "setup: error: apt-get source did not unpack zstd's source $ZSTD_VERSION (another version," \
      "or no lib/decompress); refused, the decoder must be built from the version measured" >&2
    exit 1
  fi
  echo "$ZSTD_VERSION" >"$tree/.debian-version"
  mv "$tree" "$ZSTD_DIR"
  rm -rf "$work"
}

# The tests can do without Wine's 32-bit half: not being root is no reason
# to stop them.
install_wine32() {
  installed "$WINE32" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: $WINE32 is not installed; the Windows suites run on the x64 build." \
      "To install it, run as root: bash scripts/setup.sh" >&2
    return 0
  fi
  local added_i386=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    added_i386=1
  fi
  echo "setup: installing $WINE32"
  update_indexes
  # An index of another date than the installed packages' can make apt
  # resolve by removing them; wine32 is not worth any of them.
  if apt-get install -y -q --no-install-recommends --no-remove "$WINE32"; then
    return 0
  fi

  local removed=""
  if [ "$added_i386" = 1 ] &&
    ! dpkg-query -W -f='${Architecture}\n' 2>/dev/null | grep -qx i386; then
    dpkg --remove-architecture i386
    removed="
  The i386 architecture that setup added was removed again."
  fi
  cat >&2 <<EOF

setup: Wine's 32-bit half ($WINE32) could not be installed: the package
  mirror's i386 indexes are missing or do not match (often a mirror that is
  mid-sync). Wine cannot start 32-bit programs here, so the Windows suites
  and the demo will run on the x64 build instead of the shipped x86 one.$removed
  To retry later: bash scripts/setup.sh

EOF
}

export DEBIAN_FRONTEND=noninteractive
install_packages
fetch_zstd_source
install_wine32
