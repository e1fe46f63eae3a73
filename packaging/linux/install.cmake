# Installing the show: the program and its data in one directory (it finds its data beside its
# real path), a relative link on PATH, a desktop entry, an icon cut from one of its own frames,
# and a manual page.
set(TOLVIK_LIB_DIR lib/tolvik-demo)
set(TOLVIK_BIN_DIR_INSTALL bin)

# The icon: a square of the fire at show time 80 s, captured by the program itself.
set(TOLVIK_ICON_DIR ${CMAKE_BINARY_DIR}/icon)
set(TOLVIK_ICON ${TOLVIK_ICON_DIR}/tolvik-demo.png)
# The sizes desktops look for, each scaled from the captured square itself rather than from
# another size, so that the small ones stay sharp.
set(TOLVIK_ICON_SIZES 16 32 48 64 128)
set(icon_commands)
set(icon_files)
foreach(size IN LISTS TOLVIK_ICON_SIZES)
  list(APPEND icon_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVIK_ICON_DIR}/${size}
    COMMAND make_icon icon ${TOLVIK_ICON_DIR}/frames/0080000.png ${TOLVIK_ICON_DIR}/${size}/tolvik-demo.png
            200 60 400 ${size})
  list(APPEND icon_files ${TOLVIK_ICON_DIR}/${size}/tolvik-demo.png)
endforeach()
add_custom_command(
  OUTPUT ${TOLVIK_ICON} ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TOLVIK_ICON_DIR}/frames
  # A sanitizer build's leak report would fail the build over library caches; the tests check leaks.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tolvik_demo> --capture ${TOLVIK_ICON_DIR}/frames --start 77000 --until 80000 --shots 80000
          --fps 25 --seed 7
  COMMAND make_icon icon ${TOLVIK_ICON_DIR}/frames/0080000.png ${TOLVIK_ICON} 200 60 400 256
  ${icon_commands}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TOLVIK_ICON_DIR}/frames
  DEPENDS tolvik_demo make_icon ${PROJECT_SOURCE_DIR}/data/Efekty.dat
  COMMENT "Capturing a frame of the show for its icon"
  VERBATIM)
add_custom_target(show_icon ALL DEPENDS ${TOLVIK_ICON} ${icon_files})
add_dependencies(show_icon show_data)
if(TARGET tolvik_tests)
  # The install test installs the build: everything it installs must be built first.
  add_dependencies(tolvik_tests show_icon make_icon)
  target_compile_definitions(tolvik_tests PRIVATE TOLVIK_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()

install(TARGETS tolvik_demo RUNTIME DESTINATION ${TOLVIK_LIB_DIR})
install(FILES
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Efekty.dat
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Aryx.s3m
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Napisy.dat
  DESTINATION ${TOLVIK_LIB_DIR})
# A relative link, so the installed tree can be moved or packaged (DESTDIR) as a whole.
file(RELATIVE_PATH TOLVIK_LINK_TARGET /${TOLVIK_BIN_DIR_INSTALL} /${TOLVIK_LIB_DIR}/tolvik_demo)
install(CODE "
  set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TOLVIK_BIN_DIR_INSTALL}\")
  file(MAKE_DIRECTORY \"\${bin_dir}\")
  file(REMOVE \"\${bin_dir}/tolvik-demo\")
  file(CREATE_LINK \"${TOLVIK_LINK_TARGET}\" \"\${bin_dir}/tolvik-demo\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bin_dir}/tolvik-demo\")
  message(STATUS \"Installing: \${bin_dir}/tolvik-demo -> ${TOLVIK_LINK_TARGET}\")
")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolvik-demo.desktop DESTINATION share/applications)
install(FILES ${TOLVIK_ICON} DESTINATION share/icons/hicolor/256x256/apps)
foreach(size IN LISTS TOLVIK_ICON_SIZES)
  install(FILES ${TOLVIK_ICON_DIR}/${size}/tolvik-demo.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
# The page's version is the project's.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvik-demo.6 ${CMAKE_BINARY_DIR}/man/tolvik-demo.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/tolvik-demo.6 DESTINATION share/man/man6)
