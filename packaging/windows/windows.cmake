# The Windows program: one static executable named tolvik-demo.exe, with its icon (made from the
# native build's icon by its make_icon), version information and manifest in its resources.
set_target_properties(tolvik_demo PROPERTIES OUTPUT_NAME tolvik-demo)
target_link_options(tolvik_demo PRIVATE -static -static-libgcc -static-libstdc++)
# A GUI program: a double-click opens the show and no console window (one started from a
# console attaches to it for its messages). No link time in the header, so that two builds of
# one commit are the same file.
target_link_options(tolvik_demo PRIVATE -mwindows -Wl,--no-insert-timestamp)

set(TOLVIK_ICO ${CMAKE_BINARY_DIR}/tolvik-demo.ico)
add_custom_command(OUTPUT ${TOLVIK_ICO}
  COMMAND ${TOLVIK_HOST_BUILD_DIR}/tools/make_icon ico ${TOLVIK_HOST_BUILD_DIR}/icon/tolvik-demo.png ${TOLVIK_ICO}
  DEPENDS ${TOLVIK_HOST_BUILD_DIR}/icon/tolvik-demo.png
  COMMENT "Making the Windows icon")
set(TOLVIK_MANIFEST ${CMAKE_BINARY_DIR}/tolvik-demo.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvik-demo.manifest ${TOLVIK_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvik-demo.rc.in ${CMAKE_BINARY_DIR}/tolvik-demo.rc @ONLY)
target_sources(tolvik_demo PRIVATE ${CMAKE_BINARY_DIR}/tolvik-demo.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/tolvik-demo.rc TARGET_DIRECTORY tolvik_demo PROPERTIES OBJECT_DEPENDS "${TOLVIK_ICO};${TOLVIK_MANIFEST}")
# The icon is made in this directory, the program in app/: a target of its own orders the two.
add_custom_target(windows_icon DEPENDS ${TOLVIK_ICO})
add_dependencies(tolvik_demo windows_icon)

# The same program as a console one, for the console and scripts: the prompt waits for it and
# Ctrl+C reaches it, as a GUI program cannot promise.
add_executable(tolvik_demo_console ${PROJECT_SOURCE_DIR}/app/main.cpp ${CMAKE_BINARY_DIR}/tolvik-demo.rc)
target_link_libraries(tolvik_demo_console PRIVATE app)
set_target_properties(tolvik_demo_console PROPERTIES OUTPUT_NAME tolvik-demo-console)
target_link_options(tolvik_demo_console PRIVATE -static -static-libgcc -static-libstdc++ -mconsole
                    -Wl,--no-insert-timestamp)
add_dependencies(tolvik_demo_console windows_icon show_data)
