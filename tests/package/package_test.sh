#!/usr/bin/env bash
# package_test.sh OUT: the Debian packages as a sponsor, a maintainer and a player meet them. Builds the
# source and binary packages with dpkg-buildpackage in a clean copy of the project (into OUT, where they
# stay for the reproducibility test), checks that Build-Depends are the build's dependency lists, runs
# lintian on the .changes (no error, no warning without an override), checks the fields, installs an
# earlier version of the packages with dpkg into a scratch root (maintainer scripts included, through
# DPKG_ROOT, with a logging stand-in for systemctl that no script may call) and upgrades it to these, and
# checks what the upgrade kept and replaced, the file lists, the stripped programs and their build-id
# debug files, the hardening of every program, the service's enable links through install, upgrade,
# remove and purge, the autopkgtest's checks of the installed files and the server (debian/tests, run on
# the scratch root), and the installed game played by a scratch non-root user under a private X server:
# files written only in the player's data directory and the paths on its command line, and a runtime
# error report naming files and lines with the debug package in place.
set -euo pipefail
unset XDG_DATA_HOME CRATECRAWL_DATA_DIR CRATECRAWL_GAME
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# package_test.sh --play ROOT TMP PLAYER: the part under the private X server, as the user PLAYER, whose
# home is TMP/player.
if [[ ${1:-} == --play ]]; then
  root=$2 tmp=$3 player=$4
  home=$tmp/player
  game=$root/usr/games/cratecrawl
  data=$home/.local/share/cratecrawl
  # The X server's cookie, for the player's group to read; root keeps the file, so that whatever the
  # player owns outside its home after the game ran, the game made.
  install -m 640 -g "$player" "$XAUTHORITY" "$tmp/player.xauth"
  # Started as a background job, whose shell it replaces: $! is then the game's process.
  as_player() {
    exec setpriv --reuid="$player" --regid="$player" --init-groups env -i HOME="$home" USER="$player" \
      LOGNAME="$player" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XAUTHORITY="$tmp/player.xauth" \
      ALSOFT_DRIVERS=null CRATECRAWL_GAME="$root/usr/lib/games/cratecrawl/cratecrawl" "$@"
  }
  install -d -o "$player" -g "$player" "$home/folder"
  cd "$home/folder"
  before=$(cd "$home" && find . | sort)
  as_player "$game" --record run.rec --server http://127.0.0.1:9 >"$tmp/game.log" 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --classname cratecrawl >/dev/null 2>&1 &
  finder=$!
  timeout 30 tail --pid="$finder" -f /dev/null || fail "no window of class cratecrawl"
  window=$(xdotool search --onlyvisible --class cratecrawl | head -1)
  [[ -n $window ]] || fail "the window's class is not cratecrawl"
  grep -q "Icon (16 x 16)" <<<"$(xprop -id "$window" _NET_WM_ICON)" || fail "the window has no 16 x 16 icon"
  [[ -s run.rec ]] || sleep 1
  [[ -e run.rec ]] || fail "the recording is not in the player's folder"
  [[ -d $data && $(stat -c %U "$data") == "$player" ]] || fail "the game did not make $data for its player"
  [[ $(readlink "/proc/$pid/cwd") == "$data" ]] || fail "the game plays in $(readlink "/proc/$pid/cwd")"
  sleep 2
  xdotool windowfocus --sync "$window" key F4
  status=0
  timeout 20 tail --pid="$pid" -f /dev/null || fail "F4 did not end the game"
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || fail "the game ended with $status: $(cat "$tmp/game.log")"
  [[ -s run.rec ]] || fail "the recording is empty"
  # The player's game wrote its data directory and its recording, and nothing else anywhere (Mesa, the
  # OpenGL driver, keeps its compiled shaders in the player's cache directory).
  made=$(comm -13 <(echo "$before") <(cd "$home" && find . | sort) |
    grep -Ev '^\./(\.local|\.local/share|\.local/share/cratecrawl(/.*)?|folder/run\.rec|\.cache(/mesa_shader_cache[a-z_]*(/.*)?)?)$' || true)
  [[ -z $made ]] || fail "the game made in its player's home: $made"
  [[ -n $(ls -A "$data") ]] || fail "the game kept nothing in $data"
  elsewhere=$(find / /tmp /var/tmp /dev/shm /run -xdev -user "$player" ! -path "$home" ! -path "$home/*" 2>/dev/null || true)
  [[ -z $elsewhere ]] || fail "the player's game wrote outside its home: $elsewhere"

  # A crash signal on the game's main thread, while it runs guarded code (loading, drawing), gives a
  # runtime error report; with the debug package's files in /usr/lib/debug it names the exact source
  # files (by their path in the project) and lines of the stripped game. The moment comes from the count
  # of guarded frames, found through the debug file's symbols. A signal that lands inside the C library
  # (in malloc, say) ends the game at the report's deadline without lines: then another try.
  program=$root/usr/lib/games/cratecrawl/cratecrawl
  id=$(readelf -n "$program" | awk '/Build ID/ {print $3}')
  frames=0x$(nm "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" | awk '$3 == "dbg_frame_count" {print $1}')
  [[ $frames != 0x ]] || fail "the debug file has no dbg_frame_count"
  for try in 1 2 3 4 5; do
    as_player "$program" --data-dir "$data" >"$tmp/report" 2>"$tmp/report.err" &
    pid=$!
    sleep 1
    python3 "$(dirname "$0")/crash_in_guarded_code.py" "$pid" "$frames" || fail "the game ran no guarded code"
    status=0
    wait "$pid" || status=$?
    [[ $status -eq 255 ]] || fail "a crash signal ended the game with $status"
    grep -q "(the report could not be completed)" "$tmp/report.err" && continue
    grep -q "^Vesper Runtime Error : Memory access violation" "$tmp/report" || fail "no report: $(cat "$tmp/report")"
    grep -Eq '^[a-z]+/[^ ]+\.cpp<[0-9]+>$' "$tmp/report" && exit 0
    fail "the report names no file and line: $(cat "$tmp/report")"
  done
  fail "no crash report was completed in five tries: $(cat "$tmp/report.err")"
fi

self=$(readlink -f "$0")
src=$(cd "$(dirname "$self")/../.." && pwd)
pkg=$(mkdir -p "$1" && cd "$1" && pwd)
tmp=$(mktemp -d)
player=
trap '[[ -z $player ]] || userdel --force "$player" 2>/dev/null; rm -rf "$tmp"' EXIT
version=$(sed -n '1s/^cratecrawl (\(.*\)).*/\1/p' "$src/debian/changelog")
arch=$(dpkg --print-architecture)

echo "== Build-Depends: the build's dependency lists"
# What the build installs for itself (scripts/deps) and what a sponsor's build installs must not part:
# the lists name Debian 12's Boost, Build-Depends any Boost from 1.81 on; g++ and dpkg-dev are
# build-essential, which every Debian build has.
listed=$(sed -e 's/#.*//' "$src"/scripts/deps/{build,assets,server}.list | tr -s ' \t' '\n' |
  grep -Evx 'g\+\+|dpkg-dev|' | sed 's/^libboost1\.81-dev$/libboost-dev (>= 1.81) | libboost1.81-dev/' | sort -u)
declared=$(sed -n '/^Build-Depends:/,/^[A-Z]/{/^ /p}' "$src/debian/control" | sed 's/^ *//; s/,$//' |
  grep -v '^debhelper-compat' | sort -u)
[[ $listed == "$declared" ]] || fail "Build-Depends and scripts/deps differ: $(diff <(echo "$listed") <(echo "$declared"))"

echo "== making the packages"
rm -rf "${pkg:?}"/*
"$src/packaging/build-deb" "$pkg" >"$tmp/build.log" 2>&1 || fail "dpkg-buildpackage: $(tail -50 "$tmp/build.log")"
rm -rf "$pkg/cratecrawl-$version"
for p in cratecrawl_${version}_$arch.deb cratecrawl-data_${version}_all.deb cratecrawl-scores_${version}_$arch.deb \
  cratecrawl-dbgsym_${version}_$arch.deb cratecrawl-scores-dbgsym_${version}_$arch.deb cratecrawl_$version.dsc \
  cratecrawl_$version.tar.xz cratecrawl_${version}_$arch.changes; do
  [[ -f $pkg/$p ]] || fail "no $p among $(ls "$pkg")"
  printf '%-48s %8d bytes\n' "$p" "$(stat -c %s "$pkg/$p")"
done

echo "== lintian"
lintian --fail-on error,warning --pedantic "$pkg/cratecrawl_${version}_$arch.changes" >"$tmp/lintian" 2>&1 ||
  fail "lintian: $(cat "$tmp/lintian")"
cat "$tmp/lintian"
# lintian reads every package the .changes names: all five and the source.
for p in cratecrawl cratecrawl-data cratecrawl-scores cratecrawl-dbgsym cratecrawl-scores-dbgsym; do
  grep -q " ${p}_" <<<"$(sed -n '/^Files:/,$p' "$pkg/cratecrawl_${version}_$arch.changes")" || fail "the .changes lacks $p"
done

echo "== fields"
field() { dpkg-deb --field "$pkg/$1" "$2"; }
[[ $(field cratecrawl-data_${version}_all.deb Architecture) == all ]] || fail "cratecrawl-data is not Architecture: all"
[[ $(field cratecrawl-data_${version}_all.deb Multi-Arch) == foreign ]] || fail "cratecrawl-data is not Multi-Arch: foreign"
[[ $(field cratecrawl_${version}_$arch.deb Architecture) == "$arch" ]] || fail "cratecrawl's architecture"
game_depends=$(field cratecrawl_${version}_$arch.deb Depends)
scores_depends=$(field cratecrawl-scores_${version}_$arch.deb Depends)
grep -q "cratecrawl-data (= $version)" <<<"$game_depends" || fail "cratecrawl does not depend on its data: $game_depends"
for depends in "$game_depends" "$scores_depends"; do
  grep -Eq 'libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "no versioned libc6 in $depends"
  grep -Eq 'libstdc\+\+6 \(>= [0-9.]+\)' <<<"$depends" || fail "no versioned libstdc++6 in $depends"
done
grep -Eq 'libsqlite3-0 .*libpq5|libpq5.*libsqlite3-0' <<<"$scores_depends" || fail "the server's database libraries: $scores_depends"
# The server is for headless machines: no OpenGL, window system or sound library, no Mesa, no PostgreSQL
# server (its run verifier plays the game on null devices).
! grep -Eq 'libgl1|libopengl|libglx|libegl|libglfw|libopenal|libx11|mesa|postgresql[^-]|cratecrawl-data' <<<"$scores_depends" ||
  fail "the server depends on $scores_depends"
! grep -q libpq <<<"$game_depends" || fail "the game depends on libpq"
for p in cratecrawl-data_${version}_all.deb cratecrawl-scores-dbgsym_${version}_$arch.deb; do
  [[ $(field "$p" Source) == cratecrawl ]] || fail "$p names no source package"
done
[[ $(field cratecrawl_${version}_$arch.deb Maintainer) == *@*.* ]] || fail "no maintainer address"
[[ $(field cratecrawl_${version}_$arch.deb Description | wc -l) -gt 3 ]] || fail "no extended description"

echo "== an earlier version to upgrade from"
# These packages as an earlier release: a lower version, every file but the operator's options different
# from this build's, and a file this build no longer ships. After the upgrade none of that may be left.
previous=$version~earlier
dpkg --compare-versions "$previous" lt "$version" || fail "$previous is not earlier than $version"
mkdir "$tmp/earlier"
for p in cratecrawl_${version}_$arch cratecrawl-data_${version}_all cratecrawl-scores_${version}_$arch; do
  dir=$tmp/earlier/${p%%_*}
  dpkg-deb --raw-extract "$pkg/$p.deb" "$dir"
  sed -i -e "s/^Version: .*/Version: $previous/" -e "s/(= $version)/(= $previous)/" "$dir/DEBIAN/control"
  find "$dir" -type f ! -path "$dir/DEBIAN/*" ! -path "$dir/etc/*" -exec sh -c 'for f; do echo earlier >>"$f"; done' sh {} +
  echo "a file only the earlier version had" >"$dir/usr/share/doc/${p%%_*}/dropped"
  (cd "$dir" && find . -type f ! -path './DEBIAN/*' -printf '%P\n' | sort | xargs md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zgzip -z1 --build "$dir" "$tmp/earlier" >/dev/null
done

echo "== installing the earlier version into a scratch root with dpkg, and upgrading it"
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The maintainer scripts run with DPKG_ROOT set, which deb-systemd-helper honours; whatever they ask of
# the host's systemd must wait for a system of its own. dpkg runs in a mount namespace whose /run says
# that systemd is running, with stand-ins for systemctl and deb-systemd-invoke first on PATH that log
# their calls (the real ones would reload, restart or stop the host's services).
mkdir "$tmp/standin"
for command in systemctl deb-systemd-invoke; do
  printf '#!/bin/sh\necho "%s $*" >>%q\n' "$command" "$tmp/systemctl.log" >"$tmp/standin/$command"
  chmod +x "$tmp/standin/$command"
done
as_on_systemd() {
  unshare --mount sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec "$@"' sh \
    env PATH="$tmp/standin:$PATH" "$@"
}
dpkg_root() {
  as_on_systemd dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >>"$tmp/dpkg.log" 2>&1 ||
    fail "dpkg $*: $(cat "$tmp/dpkg.log")"
}
dpkg_root --install "$tmp/earlier"/*.deb
# The enable link: none after installing, kept through an upgrade and a removal, gone after a purge.
link=$root/etc/systemd/system/multi-user.target.wants/cratecrawl-scores.service
[[ ! -e $link && ! -L $link ]] || fail "installing enabled the service"
# The operator enables the service (deb-systemd-helper stands in for systemctl, which needs a running
# systemd) and sets its options, and the server has boards.
DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=cratecrawl-scores DPKG_MAINTSCRIPT_NAME=postinst \
  deb-systemd-helper enable cratecrawl-scores.service
[[ -L $link ]] || fail "enabling made no link"
echo 'CRATECRAWL_SCORES_OPTIONS="--port 8600"' >>"$root/etc/default/cratecrawl-scores"
mkdir -p "$root/var/lib/cratecrawl-scores"
head -c 65536 /dev/urandom >"$root/var/lib/cratecrawl-scores/scores.db"
cp "$root/etc/default/cratecrawl-scores" "$tmp/options"
cp "$root/var/lib/cratecrawl-scores/scores.db" "$tmp/boards"

dpkg_root --install "$pkg"/*.deb
for p in cratecrawl cratecrawl-data cratecrawl-scores; do
  [[ $(dpkg-query --admindir="$root/var/lib/dpkg" --showformat='${Version}' --show $p) == "$version" ]] ||
    fail "$p is not at $version after the upgrade"
  [[ ! -e $root/usr/share/doc/$p/dropped ]] || fail "the upgrade left a file $p no longer ships"
done
# Every file is this build's (dpkg compares them with the new packages' checksums), the operator's
# changed options aside.
differ=$(dpkg --root="$root" --verify cratecrawl cratecrawl-data cratecrawl-scores | grep -v ' c /etc/default/cratecrawl-scores$' || true)
[[ -z $differ ]] || fail "the upgrade left files of the earlier version: $differ"
[[ -L $link ]] || fail "the upgrade dropped the enable link"
cmp -s "$tmp/options" "$root/etc/default/cratecrawl-scores" || fail "the upgrade changed the operator's options"
cmp -s "$tmp/boards" "$root/var/lib/cratecrawl-scores/scores.db" || fail "the upgrade changed the boards"
files=$(dpkg --root="$root" --listfiles cratecrawl cratecrawl-data cratecrawl-scores | sort -u)
for f in /usr/games/cratecrawl /usr/lib/games/cratecrawl/cratecrawl /usr/lib/games/cratecrawl/data \
  /usr/share/games/cratecrawl/545/logo.png /usr/share/games/cratecrawl/lumen_font.png \
  /usr/share/applications/cratecrawl.desktop /usr/share/metainfo/org.example.cratecrawl.metainfo.xml \
  /usr/share/man/man6/cratecrawl.6.gz /usr/share/man/man8/cratecrawl-scores.8.gz /usr/share/man/man1/cratecrawl-verify.1.gz \
  /usr/share/doc/cratecrawl/README.md /usr/share/doc/cratecrawl/screenshot.png /usr/share/doc/cratecrawl-scores/README.Debian \
  /usr/sbin/cratecrawl-scores /usr/bin/cratecrawl-verify /lib/systemd/system/cratecrawl-scores.service \
  /etc/default/cratecrawl-scores; do
  grep -qx -- "$f" <<<"$files" || fail "no package holds $f"
done
cmp -s "$src/packaging/README.player.md" "$root/usr/share/doc/cratecrawl/README.md" || fail "the game's README is not the player's"
for p in cratecrawl cratecrawl-data cratecrawl-scores; do
  [[ -f $root/usr/share/doc/$p/copyright && -f $root/usr/share/doc/$p/changelog.gz ]] || fail "$p's copyright or changelog"
done
# The icons ship once, in the data package: the menu's are links to the game's own.
[[ $(dpkg --root="$root" --listfiles cratecrawl cratecrawl-scores | grep -c '\.png$') -eq 1 ]] ||
  fail "the program packages hold pictures besides the screenshot: $(dpkg --root="$root" --listfiles cratecrawl | grep '\.png$')"
for size in 16 32 48 64 128 256; do
  [[ $(readlink -f "$root/usr/share/icons/hicolor/${size}x$size/apps/cratecrawl.png") == "$root/usr/share/games/cratecrawl/icons/$size.png" ]] ||
    fail "the menu's $size-pixel icon is not the game's"
done
! grep -Eq 'contact-sheet|^/usr/local|^/usr/etc|^/usr/lib/debug' <<<"$files" || fail "the packages hold files they should not"
[[ $(dpkg --root="$root" --listfiles cratecrawl-data | grep -c '^/usr/share/games/cratecrawl/.*\.\(png\|wav\|ogg\)$') -gt 20 ]] ||
  fail "the data package lacks the game's files"
grep -qx /etc/default/cratecrawl-scores <<<"$(dpkg-deb --info "$pkg/cratecrawl-scores_${version}_$arch.deb" conffiles)" ||
  fail "conffiles"

echo "== stripped programs, debug files by build id, hardening"
programs="$root/usr/lib/games/cratecrawl/cratecrawl $root/usr/sbin/cratecrawl-scores $root/usr/bin/cratecrawl-verify"
for program in $programs; do
  name=$(basename "$program")
  grep -q ", stripped" <<<"$(file "$program")" || fail "$name is not stripped"
  id=$(readelf -n "$program" | awk '/Build ID/ {print $3}')
  [[ -f $root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug ]] || fail "no debug file for $name ($id)"
  grep -q debug_line <<<"$(readelf -SW "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" 2>/dev/null)" || fail "$name's debug file has no lines"
  headers=$(readelf -lW "$program" 2>/dev/null) dynamic=$(readelf -dW "$program" 2>/dev/null) symbols=$(readelf --dyn-syms -W "$program" 2>/dev/null)
  grep -q "Elf file type is DYN" <<<"$headers" && grep -q "PIE" <<<"$dynamic" || fail "$name is not PIE"
  grep -q GNU_RELRO <<<"$headers" || fail "$name has no RELRO"
  grep -Eq "BIND_NOW|FLAGS_1.*NOW" <<<"$dynamic" || fail "$name is not bound now"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$name has no stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$name calls no fortified function"
  echo "$name: PIE, full RELRO, stack protector, fortified ($(grep -Eo '__[a-z_]+_chk@' <<<"$symbols" | sort -u | wc -l) checked functions), stripped, debug file ${id:0:2}/${id:2}.debug"
done

echo "== the installed files and the server, as the autopkgtest checks them"
"$src/debian/tests/installed" "$root" || fail "debian/tests/installed"
"$src/debian/tests/server" "$root" || fail "debian/tests/server"

echo "== removing and purging the server"
dpkg_root --remove cratecrawl-scores-dbgsym cratecrawl-scores
[[ ! -e $root/usr/sbin/cratecrawl-scores ]] || fail "removing left the server"
[[ -f $root/etc/default/cratecrawl-scores ]] || fail "removing dropped the operator's options"
[[ -L $link ]] || fail "removing dropped the enable link"
dpkg_root --purge cratecrawl-scores
[[ ! -L $link ]] || fail "purging left the enable link"
[[ ! -e $root/etc/default/cratecrawl-scores ]] || fail "purging left the options"
cmp -s "$tmp/boards" "$root/var/lib/cratecrawl-scores/scores.db" || fail "purging changed the boards"
dpkg_root --install "$pkg/cratecrawl-scores_${version}_$arch.deb"

echo "== no maintainer script called the host's systemctl"
[[ ! -s $tmp/systemctl.log ]] || fail "with DPKG_ROOT set, the maintainer scripts called: $(cat "$tmp/systemctl.log")"
# The stand-ins do see what the scripts ask of the host's own systemd: without DPKG_ROOT, the server's
# removal scripts stop the service and reload systemd through them.
as_on_systemd "$root/var/lib/dpkg/info/cratecrawl-scores.prerm" remove
as_on_systemd "$root/var/lib/dpkg/info/cratecrawl-scores.postrm" remove
grep -qx "deb-systemd-invoke stop cratecrawl-scores.service" "$tmp/systemctl.log" &&
  grep -qx "systemctl --system daemon-reload" "$tmp/systemctl.log" ||
  fail "the stand-ins did not see the removal scripts' calls: $(cat "$tmp/systemctl.log" 2>/dev/null)"

echo "== the installed game played by a non-root user under a private X server, with the debug package"
player=cc-player-$$
useradd --no-create-home --home-dir "$tmp/player" --shell /bin/sh --user-group "$player" || fail "useradd"
install -d -o "$player" -g "$player" -m 700 "$tmp/player"
chmod 711 "$tmp"  # so that the player reaches its home and the scratch root
mkdir -p /usr/lib/debug
unshare --mount sh -c 'mount --bind "$1/usr/lib/debug" /usr/lib/debug &&
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$2" --play "$1" "$3" "$4"' sh "$root" "$self" "$tmp" "$player"
echo "ok"
