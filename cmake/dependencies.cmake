# The libraries the show is built on. The browser build brings its own, made for WebAssembly
# from Debian's sources (scripts/web_deps.sh); the Windows build finds its static ones through
# the toolchain file; Linux uses the system's.
if(EMSCRIPTEN)
  include(${PROJECT_SOURCE_DIR}/web/libraries.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(SDL2 REQUIRED)
if(NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)  # a static-only SDL (the Windows build)
endif()
find_package(Freetype REQUIRED)
if(NOT WIN32)
  find_package(Fontconfig REQUIRED)
endif()
find_package(PNG REQUIRED)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
