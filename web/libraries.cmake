# The libraries of the browser build, made for WebAssembly by scripts/web_deps.sh under
# TOLVIK_WEB_DEPS, as the same targets the desktop build finds on the system.
set(TOLVIK_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps/prefix" CACHE PATH "WebAssembly libraries (scripts/web_deps.sh)")
list(APPEND CMAKE_FIND_ROOT_PATH "${TOLVIK_WEB_DEPS}")
set(ZLIB_ROOT "${TOLVIK_WEB_DEPS}")
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)

add_library(web_openmpt STATIC IMPORTED)
set_target_properties(web_openmpt PROPERTIES
  IMPORTED_LOCATION "${TOLVIK_WEB_DEPS}/lib/libopenmpt.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLVIK_WEB_DEPS}/include")
add_library(PkgConfig::OPENMPT ALIAS web_openmpt)

# The show catches exceptions (a failing effect, a damaged module): catching needs this in
# every object, and libopenmpt is built the same way.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
