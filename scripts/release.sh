#!/usr/bin/env bash
# Makes the release files in dist/ (or DIST) from the last commit, byte for byte the same on
# every run of the same commit: the version comes from project(VERSION) in CMakeLists.txt and
# every date from the commit's own (SOURCE_DATE_EPOCH).
#
#   scripts/release.sh [DIST]
#
#   tolvik-demo_V_amd64.deb      the Debian package, built the Debian way (dpkg-buildpackage)
#   SHA256SUMS                   over the rest
#
# Only committed work is released: the sources are the commit's, taken with git archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dist=$(realpath -m "${1:-dist}")
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "release.sh: no version in CMakeLists.txt's project() line" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
scripts/install_deps.sh show release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"

# The Debian package, from the commit's sources with a changelog made for this version.
src=$work/tolvik-demo-$version
mkdir -p "$src"
git archive --format=tar HEAD | tar -x -C "$src"
cat >"$src/debian/changelog" <<CHANGES
tolvik-demo ($version) unstable; urgency=medium

  * Release $version.

 -- $(sed -n 's/^Maintainer: //p' debian/control)  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
CHANGES
(cd "$src" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$work/deb.log" 2>&1) || {
  tail -40 "$work/deb.log" >&2
  echo "release.sh: building the Debian package failed" >&2
  exit 1
}
deb=tolvik-demo_${version}_amd64.deb
cp "$work/$deb" "$dist/$deb"

(cd "$dist" && sha256sum "$deb" >SHA256SUMS)
echo "release.sh: wrote $dist:"
(cd "$dist" && ls -l "$deb" SHA256SUMS | awk '{print "  " $5 "  " $9}')
