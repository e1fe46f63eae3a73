#!/usr/bin/env bash
# The release files as their users meet them: made twice from the same commit they are byte
# for byte the same; the Debian package passes lintian, and installed (as root, only where it
# is not installed already) it runs, records the same frame as the build, and purges without a
# trace, leaving the machine's package set as it was; the Windows program is a GUI program;
# the site plays from a sub-folder of a server; the video is what video sites take well; every
# file carries the licence. The video is cut short (TOLVIK_RELEASE_UNTIL, default 2000 ms).
#
#   tests/release/test_release.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
build=$(realpath -m "${1:-${TOLVIK_BUILD_DIR:-build}}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "test_release: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "test_release: ok: $*"; }

export TOLVIK_BUILD_DIR=$build TOLVIK_RELEASE_UNTIL=${TOLVIK_RELEASE_UNTIL:-2000}
scripts/release.sh "$work/one" >/dev/null
scripts/release.sh "$work/two"
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=tolvik-demo_${version}_amd64.deb
winzip=tolvik-demo-$version-win64.zip webzip=tolvik-demo-$version-web.zip video=tolvik-demo-$version.mp4

if diff -r "$work/one" "$work/two" >"$work/repro.txt"; then
  pass "two runs make the same files: $(cd "$work/one" && echo *)"
else
  fail "two runs differ:"; cat "$work/repro.txt" >&2
fi
(cd "$work/one" && sha256sum --quiet -c SHA256SUMS) && pass "SHA256SUMS holds" || fail "SHA256SUMS does not hold"

# lintian's findings go to standard output; its note about running as root to standard error.
lintian "$work/one/$deb" >"$work/lintian.txt" 2>/dev/null || true
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian reports the lines above"; else pass "lintian: no error, no warning"; fi

dpkg-deb --fsys-tarfile "$work/one/$deb" | tar -xO ./usr/share/doc/tolvik-demo/copyright | grep -q 'License: Expat' &&
  pass "the package's copyright file names the MIT (Expat) licence" || fail "the package's copyright file lacks the licence"

if [[ "${TOLVIK_WINDOWS:-1}" != 0 ]]; then
  unzip -q "$work/one/$winzip" -d "$work/win"
  exe=$work/win/tolvik-demo-$version-win64/tolvik-demo.exe
  cmp -s LICENSE <(tr -d '\r' <"$work/win/tolvik-demo-$version-win64/LICENSE.txt") && pass "the Windows zip carries LICENSE.txt" ||
    fail "the Windows zip's LICENSE.txt"
  # The optional header's Subsystem field: 2 is the Windows GUI, 3 the console.
  subsystem() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); pe=struct.unpack_from("<I",d,0x3C)[0]
assert d[pe:pe+4]==b"PE\0\0"; print(struct.unpack_from("<H",d,pe+24+68)[0])' "$1"
  }
  gui=$(subsystem "$exe") console=$(subsystem "${exe%.exe}-console.exe")
  [[ "$gui" == 2 ]] && pass "tolvik-demo.exe is a GUI program (subsystem 2)" || fail "tolvik-demo.exe's subsystem is $gui, not 2 (GUI)"
  [[ "$console" == 3 ]] && pass "tolvik-demo-console.exe is a console program (subsystem 3)" ||
    fail "tolvik-demo-console.exe's subsystem is $console, not 3 (console)"
fi

if [[ "${TOLVIK_WEB:-1}" != 0 ]]; then
  unzip -q "$work/one/$webzip" -d "$work/web"
  site=$work/web/tolvik-demo-$version-web
  [[ -f "$site/LICENSE.txt" && -f "$site/index.html" && ! -e "$site/bench.html" ]] && pass "the site's zip: the page, LICENSE.txt, no bench page" ||
    fail "the site's zip lacks the page or LICENSE.txt, or carries bench.html"
  # The figures the README gives: the folder, and what a server's gzip sends.
  raw=$(find "$site" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
  gz=$(find "$site" -type f -exec sh -c 'gzip -9c "$1" | wc -c' _ {} \; | awk '{s += $1} END {print s}')
  echo "test_release: the site: $raw bytes, $gz bytes gzip-compressed, $(stat -c %s "$work/one/$webzip") bytes zipped"
  (cd tests/web && TOLVIK_SUBPATH_SITE=$site node --test --test-concurrency=1 subpath.test.mjs >"$work/subpath.log" 2>&1) &&
    pass "the unpacked site plays from /some/folder/ in Chromium" || { cat "$work/subpath.log" >&2; fail "the site from a sub-folder"; }
fi

# What video sites take well: H.264 in yuv420p at whole multiples of 800 x 600, AAC, the index first.
probe=$(ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height -of compact=p=0 "$work/one/$video")
expected=$'codec_name=h264|width=1600|height=1200|pix_fmt=yuv420p\ncodec_name=aac'
[[ "$probe" == "$expected" ]] && pass "the video: H.264 1600 x 1200 yuv420p and AAC" || fail "the video's streams: $probe"
python3 -c 'import sys; d=open(sys.argv[1],"rb").read(1<<20); sys.exit(0 if 0 <= d.find(b"moov") < d.find(b"mdat") else 1)' \
  "$work/one/$video" && pass "the video's index comes first (fast start)" || fail "the video's moov atom is not before its data"
ffprobe -v error -show_entries format_tags=comment -of default=nw=1:nk=1 "$work/one/$video" | grep -q 'MIT License' &&
  pass "the video carries the licence in its comment" || fail "the video lacks the licence"

if [[ $(id -u) -ne 0 ]]; then
  echo "test_release: installing the package needs root; skipped"
elif dpkg-query -W -f='${Status}' tolvik-demo 2>/dev/null | grep -q 'install ok installed'; then
  echo "test_release: tolvik-demo is installed on this machine already; install test skipped"
else
  packages() { dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort; }
  packages >"$work/before.txt"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "$work/one/$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
  dpkg-query -L tolvik-demo >"$work/files.txt"
  out=$(tolvik-demo --version) && [[ "$out" == "tolvik-demo $version" ]] && pass "installed: --version says $out" ||
    fail "installed --version said '$out'"
  tolvik-demo --check >"$work/check.txt" 2>&1 && pass "installed: --check" || { cat "$work/check.txt" >&2; fail "installed --check"; }
  tolvik-demo --capture "$work/installed" --until 0 --seed 1 2>/dev/null &&
    "$build/bin/tolvik_demo" --capture "$work/built" --until 0 --seed 1 2>/dev/null &&
    cmp "$work/installed/0000000.png" "$work/built/0000000.png" && pass "installed: its first frame is the build's" ||
    fail "the installed program's first frame differs from the build's"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 purge -y -qq tolvik-demo >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge"; }
  left=()
  while read -r f; do [[ -d "$f" || ! ( -e "$f" || -L "$f" ) ]] || left+=("$f"); done <"$work/files.txt"
  [[ ${#left[@]} -eq 0 ]] && pass "purged: no file of the package is left" || fail "left after purge: ${left[*]}"
  packages >"$work/after.txt"
  diff "$work/before.txt" "$work/after.txt" >&2 && pass "the machine's packages are as they were" ||
    fail "the package set changed (above)"
fi

[[ $failures -eq 0 ]] || { echo "test_release: $failures check(s) failed" >&2; exit 1; }
