#!/usr/bin/env bash
# package_test.sh BUILD_DIR: installs the build into a temporary prefix and checks the layout and the
# paths written at install time; makes the Debian package and checks its files, its dependencies
# (every library the programs link belongs to a package named in Depends) and its conffiles; then
# unpacks it, starts the unpacked launcher from another directory under a private X server, and checks
# that the window opens, that the game runs in $XDG_DATA_HOME/cratecrawl (made by the launcher) and
# saves its scores there, and that F4 ends it with 0.
set -euo pipefail
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# package_test.sh --play ROOT DATA TMP: the part under the private X server.
if [[ ${1:-} == --play ]]; then
  root=$2 data=$3 tmp=$4
  trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
  help=$("$root/usr/bin/cratecrawl" --help) || fail "--help ended with $?: $help"
  grep -q "$data/.vesperstate" <<<"$help" || fail "--help does not name $data/.vesperstate: $help"
  rm -r "$data"  # made by --help; the launcher makes it again
  "$root/usr/bin/cratecrawl" --server http://127.0.0.1:9 >"$tmp/game.log" 2>&1 &
  game=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "Crate Crawl" | head -1) || fail "no window"
  [[ $(readlink "/proc/$game/cwd") == "$data" ]] || fail "the game runs in $(readlink "/proc/$game/cwd")"
  [[ ! -e "$tmp/elsewhere/.vesperstate" ]] || fail "saved where it was started"
  press() {
    for key in "$@"; do
      xdotool windowfocus --sync "$window" keydown "$key"
      sleep 0.1
      xdotool keyup "$key"
      sleep 0.25
    done
  }
  sleep 3     # the loading screen
  press Down Return Return  # the name entry, left with the name as it is: the game saves
  for _ in $(seq 50); do [[ -s "$data/.vesperstate" ]] && break; sleep 0.1; done
  [[ -s "$data/.vesperstate" ]] || fail "no scores file in $data"
  press F4
  status=0
  timeout 20 tail --pid="$game" -f /dev/null || fail "F4 did not end the game"
  wait "$game" || status=$?
  [[ $status -eq 0 ]] || fail "the game ended with $status: $(cat "$tmp/game.log")"
  exit 0
fi

self=$(readlink -f "$0")
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
cleanup() {
  rm -rf "$tmp"
}
trap cleanup EXIT
has() { [[ -e "$1" ]] || fail "missing $1"; }

echo "== cmake --install into a temporary prefix"
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/cratecrawl bin/cratecrawl-scores lib/cratecrawl/cratecrawl lib/cratecrawl/data/545/logo.png \
  share/applications/cratecrawl.desktop share/icons/hicolor/256x256/apps/cratecrawl.png \
  lib/systemd/system/cratecrawl-scores.service etc/default/cratecrawl-scores; do
  has "$prefix/$f"
done
[[ -x "$prefix/bin/cratecrawl" ]] || fail "the launcher is not executable"
[[ ! -e "$prefix/lib/cratecrawl/data/contact-sheet.png" ]] || fail "the contact sheet is installed"
unit=$prefix/lib/systemd/system/cratecrawl-scores.service
grep -qx "ExecStart=$prefix/bin/cratecrawl-scores \$CRATECRAWL_SCORES_OPTIONS" "$unit" || fail "ExecStart in $unit"
grep -qx "EnvironmentFile=-$prefix/etc/default/cratecrawl-scores" "$unit" || fail "EnvironmentFile in $unit"
grep -qx "Exec=$prefix/bin/cratecrawl" "$prefix/share/applications/cratecrawl.desktop" || fail "desktop Exec"
file "$prefix/share/icons/hicolor/256x256/apps/cratecrawl.png" | grep -q "256 x 256" || fail "icon size"

echo "== the Debian package"
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/cratecrawl_*.deb)
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/cratecrawl ./usr/bin/cratecrawl-scores ./usr/lib/cratecrawl/cratecrawl \
  ./usr/lib/cratecrawl/data/545/logo.png ./usr/share/applications/cratecrawl.desktop \
  ./usr/share/icons/hicolor/256x256/apps/cratecrawl.png ./usr/lib/systemd/system/cratecrawl-scores.service \
  ./etc/default/cratecrawl-scores; do
  grep -qx -- "$f" <<<"$listing" || fail "the package lacks $f"
done
! grep -q "contact-sheet\|^./usr/etc" <<<"$listing" || fail "the package holds files it should not"
[[ $(dpkg-deb -f "$deb" Package) == cratecrawl ]] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g')
for program in "$build/cratecrawl" "$build/cratecrawl-scores"; do
  for needed in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
    lib=$(ldd "$program" | awk -v n="$needed" '$1 == n {print $3}')
    [[ -n "$lib" ]] || fail "$(basename "$program") needs $needed, which is not found"
    owner=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null || dpkg -S "$lib" 2>/dev/null || true)
    owner=${owner%%:*}
    [[ -n "$owner" ]] || continue  # not from a package (a driver the loader found elsewhere)
    grep -qx "$owner" <<<"$depends" || fail "$(basename "$program") links $lib of $owner, not in Depends"
  done
done
dpkg-deb --info "$deb" conffiles | grep -qx /etc/default/cratecrawl-scores || fail "conffiles"
root=$tmp/root
dpkg-deb -x "$deb" "$root"
grep -qx 'ExecStart=/usr/bin/cratecrawl-scores $CRATECRAWL_SCORES_OPTIONS' \
  "$root/usr/lib/systemd/system/cratecrawl-scores.service" || fail "the packaged unit's ExecStart"
grep -qx "EnvironmentFile=-/etc/default/cratecrawl-scores" \
  "$root/usr/lib/systemd/system/cratecrawl-scores.service" || fail "the packaged unit's EnvironmentFile"

echo "== the unpacked launcher, started from another directory"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/xdg
mkdir -p "$HOME" "$tmp/elsewhere"
cd "$tmp/elsewhere"
data=$XDG_DATA_HOME/cratecrawl

ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$self" --play "$root" "$data" "$tmp"
echo "ok"
