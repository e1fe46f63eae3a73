#!/usr/bin/env bash
# Builds the 64-bit Windows program with MinGW-w64 and packs it as
# build-win64/tolvik-demo-win64.zip: installs what is missing, builds the libraries from
# Debian's sources into build-win64/deps (or copies them from the machine's library cache,
# scripts/cache.sh), takes the composed module and the icon
# from a native build (the tools that make them run here, not on Windows), then the program.
#
#   scripts/build_windows.sh
# TOLVIK_BUILD_DIR names the native build (default build), TOLVIK_WIN_DIR the Windows one
# (default build-win64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
native=$(realpath -m "${TOLVIK_BUILD_DIR:-build}")
win=$(realpath -m "${TOLVIK_WIN_DIR:-build-win64}")
jobs=$(nproc)

scripts/install_deps.sh show windows
scripts/build_windows_deps.sh "$win/deps"
prefix=$win/deps/prefix

# The native build's module and icon, and its icon maker for the .ico.
[[ -f "$native/CMakeCache.txt" ]] || cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j"$jobs" --target show_module show_icon make_icon >/dev/null

PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
  cmake -S . -B "$win/app" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DTOLVIK_HOST_BUILD_DIR="$native" \
    -DTOLVIK_BUILD_TESTS=OFF -DTOLVIK_BUILD_BENCH=OFF >/dev/null
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= cmake --build "$win/app" -j"$jobs"

# The zip: the program, its data, the fallback fonts, the licences and a README.
stage=$win/package/tolvik-demo
rm -rf "$win/package"
mkdir -p "$stage/licenses"
bin=$win/app/bin
cp "$bin/tolvik-demo.exe" "$bin/tolvik-demo-console.exe" "$bin/Efekty.dat" "$bin/Aryx.s3m" "$bin/Napisy.dat" "$stage/"
x86_64-w64-mingw32-strip "$stage/tolvik-demo.exe" "$stage/tolvik-demo-console.exe"
scripts/collect_fonts.sh "$stage/fonts"
cp "$prefix"/licenses/*.txt "$stage/licenses/"
# The compiler's runtime linked in: libstdc++/libgcc (GCC runtime exception), winpthreads, mingw-w64.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt" 2>/dev/null ||
  cp /usr/share/doc/gcc-mingw-w64-x86-64/copyright "$stage/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"
sed 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"
rm -f "$win/tolvik-demo-win64.zip"
(cd "$win/package" && zip -qr -X "$win/tolvik-demo-win64.zip" tolvik-demo)
echo "Wrote $win/tolvik-demo-win64.zip ($(stat -c %s "$win/tolvik-demo-win64.zip") bytes)"
