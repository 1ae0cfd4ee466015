# Tests on a private headless sway: the bed (typist, windows) and the program
# as the seat's input method in real applications.
if(NOT TARGET qz-reraduvu OR NOT TARGET qz_wayland_protocols)
  return()
endif()
pkg_check_modules(QZ_TEST_WL REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
find_package(nlohmann_json 3 REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# The simulated user (a virtual keyboard with the real keymap) and a Qt window.
add_executable(qz-test-wl-typist bed/helpers/WaylandTypist.cpp)
target_link_libraries(qz-test-wl-typist PRIVATE qz_wayland_protocols PkgConfig::QZ_TEST_WL
  nlohmann_json::nlohmann_json qz_compile_options)
add_executable(qz-test-wl-qt-fields bed/helpers/QtFields.cpp)
target_link_libraries(qz-test-wl-qt-fields PRIVATE Qt6::Widgets qz_compile_options)

add_library(qz_wayland_bed STATIC
  bed/SwaySession.cpp bed/SwaySession.h
  bed/WaylandTypist.cpp bed/WaylandTypist.h
  bed/BedWindows.cpp bed/BedWindows.h
  bed/WaylandBed.cpp bed/WaylandBed.h)
target_include_directories(qz_wayland_bed PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qz_wayland_bed PUBLIC qz_desktop_session
  PRIVATE nlohmann_json::nlohmann_json qz_compile_options)
target_compile_definitions(qz_wayland_bed PRIVATE
  QZ_PROGRAM="$<TARGET_FILE:qz-reraduvu>" QZ_DATA_DIR="${PROJECT_SOURCE_DIR}/resources"
  QZ_WL_TYPIST="$<TARGET_FILE:qz-test-wl-typist>"
  QZ_WL_QT_FIELDS="$<TARGET_FILE:qz-test-wl-qt-fields>"
  QZ_WL_GTK_WINDOW="${CMAKE_CURRENT_SOURCE_DIR}/bed/helpers/gtk-window.py")
add_dependencies(qz_wayland_bed qz-test-wl-typist qz-test-wl-qt-fields)

add_executable(WaylandBedTest bed/WaylandBedTest.cpp)
target_link_libraries(WaylandBedTest PRIVATE qz_wayland_bed GTest::gtest_main qz_compile_options)
# One at a time: each xterm window needs an Xwayland display, and two tests starting at
# once can pick the same free number.
gtest_discover_tests(WaylandBedTest DISCOVERY_TIMEOUT 60 PROPERTIES LABELS wayland
  TIMEOUT 120 RESOURCE_LOCK xwayland-display)

add_executable(WaylandSceneTest bed/WaylandSceneTest.cpp)
target_link_libraries(WaylandSceneTest PRIVATE qz_wayland_bed GTest::gtest_main qz_compile_options)
add_dependencies(WaylandSceneTest qz-reraduvu)
# The scenes need the input-method backend in the program.
if(TARGET qz_wayland_desktop)
  target_compile_definitions(WaylandSceneTest PRIVATE QZ_WAYLAND_BACKEND=1)
endif()
gtest_discover_tests(WaylandSceneTest DISCOVERY_TIMEOUT 60 PROPERTIES LABELS wayland
  TIMEOUT 180 RESOURCE_LOCK xwayland-display)
