# Language, build type, warnings and checks: the same on every target and every system.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN AND NOT TOLVIK_HOST_BUILD_DIR)
  message(FATAL_ERROR "a cross build needs -DTOLVIK_HOST_BUILD_DIR=<native build folder>")
endif()

add_compile_options(-Wall -Wextra)
# No fused multiply-add anywhere: every build, Linux or Windows, rounds each operation alike.
add_compile_options(-ffp-contract=off)
# Out-of-range float-to-int conversions too: x86-64 gives a value for them that can pass
# unnoticed, where the browser build saturates instead.
if(TOLVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(TOLVIK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
