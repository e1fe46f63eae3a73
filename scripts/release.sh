#!/usr/bin/env bash
# Makes the release files in dist/ (or DIST), byte for byte the same on every run of the same
# commit: the version comes from project(VERSION) in CMakeLists.txt and every date from the last
# commit's (SOURCE_DATE_EPOCH).
#
#   scripts/release.sh [DIST]
#
#   tolvik-demo_V_amd64.deb      the Debian package, built the Debian way from the commit's sources
#   tolvik-demo-V-win64.zip      the Windows program, its data, fonts and licences (scripts/build_windows.sh)
#   tolvik-demo-V-web.zip        the site, for any static web server under any path (scripts/build_web.sh)
#   tolvik-demo-V.mp4            the whole show with its music at 1600 x 1200, seed 1, recorded by the program
#   SHA256SUMS                   over the rest
#
# TOLVIK_WEB=0 or TOLVIK_WINDOWS=0 leaves out the site or the Windows zip; TOLVIK_RELEASE_UNTIL=MS
# cuts the video short (the test suite's check). The native build (build/, or TOLVIK_BUILD_DIR)
# records the video. Every file carries LICENSE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dist=$(realpath -m "${1:-dist}")
build=$(realpath -m "${TOLVIK_BUILD_DIR:-build}")
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "release.sh: no version in CMakeLists.txt's project() line" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
sets=(show release)
[[ "${TOLVIK_WEB:-1}" == 0 ]] || sets+=(web)
[[ "${TOLVIK_WINDOWS:-1}" == 0 ]] || sets+=(windows)
scripts/install_deps.sh "${sets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$dist"
mkdir -p "$dist"
made=()

# A zip that depends only on its files' contents and names: sorted, dated by the commit, no
# owners or extra fields.
pack() {  # pack ZIP FOLDER_TO_PACK (packed under its own name)
  local parent name
  parent=$(dirname "$2") name=$(basename "$2")
  find "$2" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$parent" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$1")
}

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
cp "$work/tolvik-demo_${version}_amd64.deb" "$dist/"
made+=("tolvik-demo_${version}_amd64.deb")

# The Windows zip: the build's folder under a versioned name, with the licence.
if [[ "${TOLVIK_WINDOWS:-1}" != 0 ]]; then
  win=$(realpath -m "${TOLVIK_WIN_DIR:-build-win64}")
  TOLVIK_BUILD_DIR=$build TOLVIK_WIN_DIR=$win scripts/build_windows.sh >/dev/null
  folder=$work/win/tolvik-demo-$version-win64
  mkdir -p "$(dirname "$folder")"
  cp -r "$win/package/tolvik-demo" "$folder"
  sed 's/$/\r/' LICENSE >"$folder/LICENSE.txt"
  pack "$dist/tolvik-demo-$version-win64.zip" "$folder"
  made+=("tolvik-demo-$version-win64.zip")
fi

# The site: relative addresses only, so it plays from any folder of any static server.
if [[ "${TOLVIK_WEB:-1}" != 0 ]]; then
  TOLVIK_BUILD_DIR=$build scripts/build_web.sh >/dev/null
  folder=$work/web/tolvik-demo-$version-web
  mkdir -p "$folder/licenses"
  cp -r build-web/site/. "$folder/"
  rm -f "$folder/bench.html"          # the developers' frame timer, not part of the show
  cp LICENSE "$folder/LICENSE.txt"
  cp packaging/web/README.txt "$folder/README.txt"
  for p in zlib1g libpng16-16 libfreetype6 libopenmpt0 emscripten; do
    cp "/usr/share/doc/$p/copyright" "$folder/licenses/$p.txt"
  done
  cp /usr/share/doc/fonts-dejavu-core/copyright "$folder/licenses/fonts-dejavu.txt"
  cp /usr/share/doc/fonts-liberation2/copyright "$folder/licenses/fonts-liberation.txt"
  cp /usr/share/doc/fonts-wine/copyright "$folder/licenses/fonts-wine.txt"
  pack "$dist/tolvik-demo-$version-web.zip" "$folder"
  made+=("tolvik-demo-$version-web.zip")
fi

# The video: the whole show, recorded by the program itself, its pixels doubled.
[[ -x "$build/bin/tolvik_demo" ]] || { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
                                       cmake --build "$build" -j"$(nproc)" --target tolvik_demo >/dev/null; }
"$build/bin/tolvik_demo" --capture "$work/show.mp4" --video-scale 2 --seed 1 \
  ${TOLVIK_RELEASE_UNTIL:+--until "$TOLVIK_RELEASE_UNTIL"} 2>"$work/video.log" || {
  cat "$work/video.log" >&2
  echo "release.sh: recording the video failed" >&2
  exit 1
}
# The licence travels inside the file, as its copyright and comment tags (copied, not encoded again).
ffmpeg -nostdin -loglevel error -i "$work/show.mp4" -map 0 -c copy -movflags +faststart \
  -metadata title="Tolvik demo $version" -metadata copyright="Copyright (c) 2026 the Tolvik demo authors, MIT License" \
  -metadata comment="$(cat LICENSE)" "$dist/tolvik-demo-$version.mp4"
made+=("tolvik-demo-$version.mp4")

(cd "$dist" && sha256sum "${made[@]}" >SHA256SUMS)
echo "release.sh: wrote $dist:"
(cd "$dist" && ls -l "${made[@]}" SHA256SUMS | awk '{printf "  %12s  %s\n", $5, $9}')
