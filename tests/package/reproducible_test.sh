#!/usr/bin/env bash
# reproducible_test.sh BUILT OUT: the packages build the same, byte for byte, in another clean tree.
# BUILT holds packages dpkg-buildpackage made (the package test's); this unpacks their source package in
# OUT, at another path, builds it there under another time zone and umask, and compares every package
# with them. The second build compiles everything itself: objects from ccache would be the first's. The dates in the packages come from debian/changelog (SOURCE_DATE_EPOCH,
# which dpkg-buildpackage sets from it).
set -euo pipefail
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
src=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
built=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
version=$(sed -n '1s/^cratecrawl (\(.*\)).*/\1/p' "$src/debian/changelog")
[[ -f $built/cratecrawl_$version.dsc ]] || fail "no packages in $built"
[[ $out != "$built" ]] || fail "the second build must be made elsewhere"

rm -rf "${out:?}"/*
(umask 0002 && CCACHE_DISABLE=1 TZ=Pacific/Kiritimati "$src/packaging/build-deb" "$out/a-longer-path" "$built/cratecrawl_$version.dsc" >"$out/build.log" 2>&1) ||
  fail "dpkg-buildpackage: $(tail -50 "$out/build.log")"
rm -rf "$out/a-longer-path/cratecrawl-$version"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
compared=0
for first in "$built"/*.deb; do
  name=$(basename "$first")
  second=$out/a-longer-path/$name
  [[ -f $second ]] || fail "the second build made no $name"
  compared=$((compared + 1))
  cmp -s "$first" "$second" && continue
  dpkg-deb --raw-extract "$first" "$tmp/1"
  dpkg-deb --raw-extract "$second" "$tmp/2"
  fail "$name differs between the builds: $(diff -rq "$tmp/1" "$tmp/2" 2>&1 | head -20)"
done
[[ $compared -eq 5 ]] || fail "compared $compared packages, not five"
echo "ok: the $compared packages are the same in $built and $out/a-longer-path"
