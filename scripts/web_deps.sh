#!/usr/bin/env bash
# Builds zlib, libpng, FreeType and libopenmpt for WebAssembly from Debian's own source
# packages, static, into DEPS_DIR/prefix (default build-web/deps/prefix). The result is kept
# in the machine's library cache (scripts/cache.sh) under the source versions, emscripten's
# and this script's: another clone copies it from there instead of building it. An interrupted
# build resumes from a stamp per library.
#
#   scripts/web_deps.sh [DEPS_DIR]
#
# Emscripten's "ports" would download their sources at build time; these come from the
# configured Debian archive through scripts/debian_source.sh instead.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps=$(mkdir -p "${1:-$here/../build-web/deps}" && cd "${1:-$here/../build-web/deps}" && pwd)
prefix=$deps/prefix
jobs=${TOLVIK_JOBS:-$(nproc)}
# Debian's emscripten runs its JavaScript tools with the node on the path; when that node is
# not Debian's own it cannot find the modules Debian installs under /usr/share/nodejs.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Newer node's own fetch cannot load a .wasm by path, as emscripten 3.1.6 asks it to.
export NODE_OPTIONS="${NODE_OPTIONS:-} --no-experimental-fetch"
# libopenmpt catches its own exceptions (a damaged module), so it needs catching support; it
# is built for size (-Os: 145 KB less program than -O1, in about the same compile time): mixing
# one module needs little speed, and every loader stays, for a module dropped on the page.
cflags="-O2"
packages=(zlib libpng1.6 freetype libopenmpt)
source "$here/cache.sh"

versions=$("$here/debian_source.sh" --versions "$deps" "${packages[@]}")
# Each tool's first line through sed, which reads to the end: emcc fails on a pipe closed early.
key=$(
  echo "$cache_format"
  echo "$versions"
  echo "emcc $(emcc --version | sed -n 1p)"
  echo "clang $("$(em-config LLVM_ROOT)/clang" --version | sed -n 1p)"
  dpkg-query -W -f 'package ${Package} ${Version}\n' emscripten binaryen 2>/dev/null || true
  cmake --version | sed -n 1p
  echo "script $(sha256sum <"$here/web_deps.sh" | cut -c1-64)"
)

# FreeType with only what the site's fonts use, 350 KB less program: TrueType outlines and
# bitmaps, hinted by the bytecode interpreter or, for a font without instructions (Wine's
# Tahoma), the autofitter; drawn smooth or mono; read from WOFF through zlib. With the other
# modules removed every glyph of every bundled font draws the same, at every size the show
# uses, bold or not.
freetype_config() {
  mkdir -p "$deps/build/freetype-config"
  cat >"$deps/build/freetype-config/web_ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
  # No variable, colour or SVG fonts, no Mac resource forks, no glyph names.
  cat >"$deps/build/freetype-config/web_ftoption.h" <<'OPTIONS'
#include <freetype/config/ftoption.h>
#undef FT_CONFIG_OPTION_USE_LZW
#undef FT_CONFIG_OPTION_POSTSCRIPT_NAMES
#undef FT_CONFIG_OPTION_ADOBE_GLYPH_LIST
#undef FT_CONFIG_OPTION_MAC_FONTS
#undef FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK
#undef FT_CONFIG_OPTION_INCREMENTAL
#undef FT_CONFIG_OPTION_SVG
#undef TT_CONFIG_OPTION_COLOR_LAYERS
#undef TT_CONFIG_OPTION_POSTSCRIPT_NAMES
#undef TT_CONFIG_OPTION_GX_VAR_SUPPORT
#undef TT_CONFIG_OPTION_BDF
OPTIONS
}

done_stamp() { [[ -f "$deps/stamps/$1" ]]; }
mark_done() { touch "$deps/stamps/$1"; }

build_libraries() {
  "$here/debian_source.sh" "$deps" "${packages[@]}"
  mkdir -p "$deps/build"

  if ! done_stamp zlib; then
    rm -rf "$deps/build/zlib" && cp -a "$deps/src/zlib" "$deps/build/zlib"
    (cd "$deps/build/zlib" &&
     CFLAGS="$cflags" emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
     emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null)
    mark_done zlib
  fi

  if ! done_stamp libpng; then
    rm -rf "$deps/build/libpng"
    emcmake cmake -Wno-dev -S "$deps/src/libpng1.6" -B "$deps/build/libpng" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" \
      -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON >/dev/null
    cmake --build "$deps/build/libpng" -j"$jobs" >/dev/null
    cmake --install "$deps/build/libpng" >/dev/null
    mark_done libpng
  fi

  if ! done_stamp freetype; then
    rm -rf "$deps/build/freetype"
    freetype_config
    emcmake cmake -Wno-dev -S "$deps/src/freetype" -B "$deps/build/freetype" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="$cflags -I$deps/build/freetype-config -DFT_CONFIG_MODULES_H='<web_ftmodule.h>' -DFT_CONFIG_OPTIONS_H='<web_ftoption.h>'" \
      -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
      -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON \
      `# the zlib above: without it FreeType compiles in a copy of its own, whose symbols clash` \
      -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
    cmake --build "$deps/build/freetype" -j"$jobs" >/dev/null
    cmake --install "$deps/build/freetype" >/dev/null
    mark_done freetype
  fi

  if ! done_stamp libopenmpt; then
    rm -rf "$deps/build/libopenmpt" && mkdir -p "$deps/build/libopenmpt"
    (cd "$deps/build/libopenmpt" &&
     CXXFLAGS="-Os -fexceptions" CFLAGS="$cflags" LDFLAGS="-fexceptions" \
     emconfigure "$deps/src/libopenmpt/configure" --prefix="$prefix" \
       --enable-static --disable-shared \
       --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
       --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
       --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 \
       --without-sndfile --without-flac >/dev/null &&
     emmake make -j"$jobs" >/dev/null && emmake make install >/dev/null)
    mark_done libopenmpt
  fi
}

cache_libraries web "$key" "$deps" build_libraries
