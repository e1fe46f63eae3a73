#!/usr/bin/env bash
# The release files as their users meet them: made twice from the same commit they are byte
# for byte the same; the Debian package passes lintian, and installed (as root, only where it
# is not installed already) it runs, records the same frame as the build, and purges without a
# trace, leaving the machine's package set as it was.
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

scripts/release.sh "$work/one" >/dev/null
scripts/release.sh "$work/two" >/dev/null
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=tolvik-demo_${version}_amd64.deb

if diff -r "$work/one" "$work/two" >"$work/repro.txt"; then
  pass "two runs make the same files: $(cd "$work/one" && echo *)"
else
  fail "two runs differ:"; cat "$work/repro.txt" >&2
fi
(cd "$work/one" && sha256sum --quiet -c SHA256SUMS) && pass "SHA256SUMS holds" || fail "SHA256SUMS does not hold"

# lintian's findings go to standard output; its note about running as root to standard error.
lintian "$work/one/$deb" >"$work/lintian.txt" 2>/dev/null || true
if grep -E '^[EW]: ' "$work/lintian.txt" >&2; then fail "lintian reports the lines above"; else pass "lintian: no error, no warning"; fi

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
