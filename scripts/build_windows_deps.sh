#!/usr/bin/env bash
# Builds the libraries the Windows program links (SDL2, libopenmpt, FreeType, libpng, zlib)
# from Debian's own source packages, as static MinGW-w64 libraries, into CACHE/prefix, with
# their licence texts in CACHE/prefix/licenses for the zip. The result is kept in the machine's
# library cache (scripts/cache.sh) under the source versions, MinGW-w64's and this script's:
# another clone copies it from there instead of building it. An interrupted build resumes from
# a stamp per library in CACHE/stamps.
#
#   scripts/build_windows_deps.sh CACHE
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 CACHE" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
cache=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$cache/prefix
toolchain=$here/../cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=$(nproc)
packages=(zlib libpng1.6 freetype libsdl2 libopenmpt)
source "$here/cache.sh"

versions=$("$here/debian_source.sh" --versions "$cache" "${packages[@]}")
key=$(
  echo "$cache_format"
  echo "$versions"
  echo "gcc $($host-gcc-posix -v 2>&1 | sed -n '$p')"
  dpkg-query -W -f 'package ${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev 2>/dev/null || true
  cmake --version | sed -n 1p
  echo "script $(sha256sum <"$here/build_windows_deps.sh" | cut -c1-64)"
  echo "toolchain $(sha256sum <"$toolchain" | cut -c1-64)"
)

cmake_lib() { # NAME SOURCE_DIR CMAKE_ARGS...
  local name=$1 src=$2; shift 2
  [[ -f "$cache/stamps/$name" ]] && return 0
  echo "build_windows_deps: building $name" >&2
  rm -rf "$cache/build/$name"
  cmake -S "$src" -B "$cache/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/build-$name.log" 2>&1 &&
  cmake --build "$cache/build/$name" -j"$jobs" >>"$cache/build-$name.log" 2>&1 &&
  cmake --install "$cache/build/$name" >>"$cache/build-$name.log" 2>&1 ||
    { echo "build_windows_deps: $name failed, see $cache/build-$name.log" >&2; tail -20 "$cache/build-$name.log" >&2; exit 1; }
  touch "$cache/stamps/$name"
}

build_libraries() {
  "$here/debian_source.sh" "$cache" "${packages[@]}"
  mkdir -p "$prefix/licenses"

  src=$cache/src
  # zlib: the static library only (Debian's source leaves out the DLL's resource script).
  if [[ ! -f "$cache/stamps/zlib" ]]; then
    echo "build_windows_deps: building zlib" >&2
    rm -rf "$cache/build/zlib"
    (cmake -S "$src/zlib" -B "$cache/build/zlib" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release &&
     cmake --build "$cache/build/zlib" -j"$jobs" --target zlibstatic) >"$cache/build-zlib.log" 2>&1 ||
      { echo "build_windows_deps: zlib failed, see $cache/build-zlib.log" >&2; tail -20 "$cache/build-zlib.log" >&2; exit 1; }
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$cache/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
    cp "$cache/build/zlib/zconf.h" "$src/zlib/zlib.h" "$prefix/include/"
    mkdir -p "$prefix/lib/pkgconfig"
    version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib/zlib.h")
    printf 'prefix=%s\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
      "$prefix" "$version" >"$prefix/lib/pkgconfig/zlib.pc"
    touch "$cache/stamps/zlib"
  fi
  cmake_lib libpng "$src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  cmake_lib freetype "$src/freetype" -DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  cmake_lib sdl2 "$src/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON

  # libopenmpt's Debian source carries its autotools build; without the optional codecs
  # (MP3, Vorbis) it needs nothing but the C++ compiler and zlib.
  if [[ ! -f "$cache/stamps/libopenmpt" ]]; then
    echo "build_windows_deps: building libopenmpt" >&2
    rm -rf "$cache/build/libopenmpt"
    mkdir -p "$cache/build/libopenmpt"
    (cd "$cache/build/libopenmpt" &&
     "$src/libopenmpt/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
       --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
       --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
       --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
       CC=$host-gcc-posix CXX=$host-g++-posix CFLAGS=-O2 CXXFLAGS=-O2 \
       PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" \
       ZLIB_CFLAGS="-I$prefix/include" ZLIB_LIBS="$prefix/lib/libz.a" &&
     make -j"$jobs" install-libLTLIBRARIES install-nobase_includeHEADERS install-pkgconfigDATA) >"$cache/build-libopenmpt.log" 2>&1 ||
      { echo "build_windows_deps: libopenmpt failed, see $cache/build-libopenmpt.log" >&2;
        tail -20 "$cache/build-libopenmpt.log" >&2; exit 1; }
    touch "$cache/stamps/libopenmpt"
  fi

  # Licence texts of everything linked in.
  cp "$src/zlib/LICENSE" "$prefix/licenses/zlib.txt"
  cp "$src/libpng1.6/LICENSE" "$prefix/licenses/libpng.txt"
  cp "$src/freetype/docs/FTL.TXT" "$prefix/licenses/freetype-FTL.txt"
  cp "$src/libsdl2/LICENSE.txt" "$prefix/licenses/SDL2.txt"
  cp "$src/libopenmpt/LICENSE" "$prefix/licenses/libopenmpt.txt"
}

cache_libraries windows "$key" "$cache" build_libraries
