#!/usr/bin/env bash
# The viewer as users install it, checked from a built tree (default build/):
#   1. `cmake --install --prefix P`: the expected files under P, the desktop entry valid and
#      naming P's program and demo folder, the viewer started as that entry says shows the demo
#      model scene with the installed icon, and with %f a model of another folder;
#   2. every manual page renders with `man -l` without a warning;
#   3. `cpack -G DEB` builds the package (its version the one --version tells, its dependencies
#      computed) and lintian reports no error;
#   4. as root: `dpkg -i` installs it, the installed viewer started from the installed desktop
#      entry shows the demo model scene, and `dpkg -r` removes every file it installed.
# Needs DISPLAY (an X server with GLX and XTEST). Exits non-zero at the first failed check.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
CHECK="$BUILD/tests/package/installed_viewer_check"
SCRATCH=$(mktemp -d /tmp/msaaviewer-package.XXXXXX)
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
  echo "package-test: FAILED: $*" >&2
  exit 1
}
note() { echo "package-test: $*"; }

[[ -n "${DISPLAY:-}" ]] || fail "DISPLAY is not set"
[[ -x "$CHECK" ]] || fail "$CHECK is not built"

# What an installation holds, relative to its prefix.
expected_files() {
  local programs=(msaaviewer msaa-modelinfo) p s
  [[ -x "$BUILD/msaa-compare" || -x "$BUILD/tools/msaa-compare" ]] && programs+=(msaa-compare)
  for p in "${programs[@]}"; do
    echo "bin/$p"
    [[ -f "$ROOT/docs/man/$p.1" ]] && echo "share/man/man1/$p.1.gz"
  done
  # The inspector's former name, a link to it, with its manual page.
  echo "bin/3dsinfo"
  echo "share/man/man1/3dsinfo.1.gz"
  echo "share/applications/msaaviewer.desktop"
  echo "share/doc/msaaviewer/README.md"
  echo "share/doc/msaaviewer/changelog.gz"
  echo "share/doc/msaaviewer/copyright"
  for s in 16 32 48 64 128 256; do echo "share/icons/hicolor/${s}x${s}/apps/msaaviewer.png"; done
  echo "share/icons/hicolor/scalable/apps/msaaviewer.svg"
  (cd "$ROOT/demo" && find 3DS glTF -type f | sed 's|^|share/msaaviewer/demo/|')
}

# The installed viewer, started as the desktop entry at $1 says, with the icons under $2.
run_installed_viewer() {
  MSAAVIEWER_DESKTOP_FILE="$1" MSAAVIEWER_ICON_DIR="$2" "$CHECK" || fail "the viewer started from $1"
}

# Checks a desktop entry: valid, Exec the installed program with %f, Path the demo folder.
check_desktop_entry() {
  local entry=$1 prefix=$2
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  grep -qx "Exec=$prefix/bin/msaaviewer %f" "$entry" || fail "$entry: Exec is not $prefix/bin/msaaviewer %f"
  grep -qx "Path=$prefix/share/msaaviewer/demo" "$entry" || fail "$entry: Path is not the demo folder"
  [[ -f "$prefix/share/msaaviewer/demo/3DS/SCENE.3ds" ]] || fail "no demo scene under $prefix"
}

# ---- 1. cmake --install --prefix ------------------------------------------------------------
PREFIX="$SCRATCH/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1 ||
  { cat "$SCRATCH/install.log"; fail "cmake --install"; }
expected_files | sort >"$SCRATCH/expected"
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$SCRATCH/installed"
diff -u "$SCRATCH/expected" "$SCRATCH/installed" || fail "cmake --install did not install exactly the expected files"
check_desktop_entry "$PREFIX/share/applications/msaaviewer.desktop" "$PREFIX"
note "cmake --install: $(wc -l <"$SCRATCH/installed") files as expected, desktop entry valid"
run_installed_viewer "$PREFIX/share/applications/msaaviewer.desktop" "$PREFIX/share/icons/hicolor"
note "the viewer installed under a prefix shows the demo model scene, and a model of another folder through %f"

# ---- 2. manual pages ------------------------------------------------------------------------
for page in "$PREFIX"/share/man/man1/*.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$SCRATCH/man.out" 2>"$SCRATCH/man.err" ||
    fail "man -l $page"
  [[ -s "$SCRATCH/man.err" ]] && { cat "$SCRATCH/man.err"; fail "man -l $page warns"; }
  grep -q "EXIT STATUS" "$SCRATCH/man.out" || fail "$page has no EXIT STATUS section"
done
note "manual pages render without warnings"

# ---- 3. the Debian package ------------------------------------------------------------------
rm -f "$BUILD"/msaaviewer_*.deb
(cd "$BUILD" && cpack -G DEB) >"$SCRATCH/cpack.log" 2>&1 || { cat "$SCRATCH/cpack.log"; fail "cpack -G DEB"; }
DEBS=("$BUILD"/msaaviewer_*.deb)
[[ -f "${DEBS[0]}" ]] || fail "cpack made no msaaviewer_*.deb"
DEB=${DEBS[0]}
note "built $(basename "$DEB")"
dpkg-deb -f "$DEB" Package Version Section Maintainer Depends
dpkg-deb -f "$DEB" Depends | grep -q 'libx11-6' || fail "the package's dependencies were not computed"
version=$(env -u DISPLAY "$PREFIX/bin/msaaviewer" --version)
[[ "$version" == "msaaviewer $(dpkg-deb -f "$DEB" Version)" ]] || fail "--version says \"$version\", the package another"
lintian --tag-display-limit 0 "$DEB" >"$SCRATCH/lintian.out" 2>"$SCRATCH/lintian.err"
cat "$SCRATCH/lintian.out"
grep -q '^E: ' "$SCRATCH/lintian.out" && fail "lintian reports errors"
note "lintian: no errors"

# ---- 4. dpkg -i, the installed viewer, dpkg -r ----------------------------------------------
if [[ $(id -u) -ne 0 ]]; then
  note "not root: dpkg -i / dpkg -r skipped"
  exit 0
fi

# Runs a dpkg command, retrying while another package manager holds dpkg's lock.
dpkg_retrying() {
  local deadline=$((SECONDS + 900))
  while true; do
    if "$@" >"$SCRATCH/dpkg.log" 2>&1; then return 0; fi
    if grep -qi 'lock' "$SCRATCH/dpkg.log" && ((SECONDS < deadline)); then
      sleep 2
      continue
    fi
    cat "$SCRATCH/dpkg.log"
    return 1
  done
}

# Two runs of this script on one machine would install and remove the same package under each
# other: they take turns.
exec 9>/var/lock/msaaviewer-package-test.lock
flock -w 1800 9 || fail "another package test held the lock for 30 minutes"

dpkg_retrying dpkg -i "$DEB" || fail "dpkg -i"
dpkg-query -L msaaviewer | sort >"$SCRATCH/owned"
while IFS= read -r f; do
  [[ -e "$f" ]] || fail "dpkg -i did not install $f"
done <"$SCRATCH/owned"
expected_files | sed 's|^|/usr/|' | sort >"$SCRATCH/expected-usr"
comm -23 "$SCRATCH/expected-usr" "$SCRATCH/owned" >"$SCRATCH/missing"
[[ -s "$SCRATCH/missing" ]] && { cat "$SCRATCH/missing"; fail "the package lacks these files"; }
check_desktop_entry /usr/share/applications/msaaviewer.desktop /usr
if ! MSAAVIEWER_DESKTOP_FILE=/usr/share/applications/msaaviewer.desktop \
    MSAAVIEWER_ICON_DIR=/usr/share/icons/hicolor "$CHECK"; then
  dpkg_retrying dpkg -r msaaviewer
  fail "the viewer started from the installed desktop entry"
fi
note "dpkg -i: the installed viewer, started as its desktop entry says, shows the demo model scene and opens %f"

dpkg_retrying dpkg -r msaaviewer || fail "dpkg -r"
left=()
while IFS= read -r f; do
  # Directories shared with other packages (/usr/bin, /usr/share/man/man1, ...) stay.
  if [[ -e "$f" && ! -d "$f" ]]; then left+=("$f"); fi
done <"$SCRATCH/owned"
for d in /usr/share/msaaviewer /usr/share/doc/msaaviewer; do [[ -e "$d" ]] && left+=("$d"); done
[[ ${#left[@]} -eq 0 ]] || fail "dpkg -r left: ${left[*]}"
dpkg-query -W -f='${db:Status-Abbrev}' msaaviewer 2>/dev/null | grep -q '^ii' && fail "still installed after dpkg -r"
note "dpkg -r removed every installed file"
exit 0
