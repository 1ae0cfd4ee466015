# KWin's input method: its D-Bus services played by a stand-in on a private bus.
pkg_check_modules(QZ_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(KwinSessionBusTest
  ${CMAKE_CURRENT_LIST_DIR}/KwinSessionBusTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeKwinBus.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeKwinBus.h)
target_link_libraries(KwinSessionBusTest PRIVATE qz_wayland_layouts qz_wayland_input
  PkgConfig::QZ_TEST_GIO GTest::gtest_main qz_compile_options)
target_include_directories(KwinSessionBusTest PRIVATE ${PROJECT_SOURCE_DIR}/tests)
gtest_discover_tests(KwinSessionBusTest DISCOVERY_TIMEOUT 60)

# The program as the input method of a headless KWin (a capability-free copy of
# kwin_wayland, software rendering), typed at through org_kde_kwin_fake_input.
if(NOT TARGET qz-reraduvu OR NOT TARGET qz_wayland_desktop)
  return()
endif()
find_package(PlasmaWaylandProtocols QUIET)
pkg_get_variable(QZ_KWIN_SCANNER wayland-scanner wayland_scanner)
if(NOT PlasmaWaylandProtocols_FOUND)
  message(FATAL_ERROR "plasma-wayland-protocols is needed for the KWin tests")
endif()
# The generated code is C.
enable_language(C)
set(QZ_FAKE_INPUT_XML ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
set(QZ_FAKE_INPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/kwin-protocols)
file(MAKE_DIRECTORY ${QZ_FAKE_INPUT_DIR})
add_custom_command(OUTPUT ${QZ_FAKE_INPUT_DIR}/fake-input-client-protocol.h
  COMMAND ${QZ_KWIN_SCANNER} client-header ${QZ_FAKE_INPUT_XML}
    ${QZ_FAKE_INPUT_DIR}/fake-input-client-protocol.h
  DEPENDS ${QZ_FAKE_INPUT_XML} VERBATIM)
add_custom_command(OUTPUT ${QZ_FAKE_INPUT_DIR}/fake-input-protocol.c
  COMMAND ${QZ_KWIN_SCANNER} private-code ${QZ_FAKE_INPUT_XML}
    ${QZ_FAKE_INPUT_DIR}/fake-input-protocol.c
  DEPENDS ${QZ_FAKE_INPUT_XML} VERBATIM)
add_executable(qz-test-kwin-typist ${CMAKE_CURRENT_LIST_DIR}/helpers/KwinTypist.cpp
  ${QZ_FAKE_INPUT_DIR}/fake-input-client-protocol.h ${QZ_FAKE_INPUT_DIR}/fake-input-protocol.c)
target_include_directories(qz-test-kwin-typist PRIVATE ${QZ_FAKE_INPUT_DIR})
target_link_libraries(qz-test-kwin-typist PRIVATE PkgConfig::QZ_TEST_WL qz_compile_options)

add_executable(KwinSceneTest ${CMAKE_CURRENT_LIST_DIR}/KwinSceneTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KwinBed.cpp ${CMAKE_CURRENT_LIST_DIR}/KwinBed.h)
target_include_directories(KwinSceneTest PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(KwinSceneTest PRIVATE qz_desktop_session GTest::gtest_main qz_compile_options)
target_compile_definitions(KwinSceneTest PRIVATE
  QZ_PROGRAM="$<TARGET_FILE:qz-reraduvu>" QZ_DATA_DIR="${PROJECT_SOURCE_DIR}/resources"
  QZ_KWIN_TYPIST="$<TARGET_FILE:qz-test-kwin-typist>"
  QZ_KWIN_GTK_WINDOW="${CMAKE_CURRENT_LIST_DIR}/../bed/helpers/gtk-window.py")
add_dependencies(KwinSceneTest qz-reraduvu qz-test-kwin-typist)
gtest_discover_tests(KwinSceneTest DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kwin TIMEOUT 120)
