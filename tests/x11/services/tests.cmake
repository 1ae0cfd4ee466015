# Tests of the X11 desktop services; those labelled x11 start their own Xvfb (and
# window manager and D-Bus session where they need them).
set(QZ_X11_SERVICES_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZ_SERVICES_TEST_X11 REQUIRED IMPORTED_TARGET x11 xcb)

add_library(qz_services_test_support STATIC
  ${PROJECT_SOURCE_DIR}/tests/x11/input/PollLoop.cpp ${PROJECT_SOURCE_DIR}/tests/x11/input/PollLoop.h
  ${QZ_X11_SERVICES_TEST_DIR}/ClipboardPeers.cpp ${QZ_X11_SERVICES_TEST_DIR}/ClipboardPeers.h
  ${QZ_X11_SERVICES_TEST_DIR}/ServiceTestSupport.h
)
target_include_directories(qz_services_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qz_services_test_support
  PUBLIC qz_platform qz_xvfb_session PkgConfig::QZ_SERVICES_TEST_X11 PRIVATE qz_compile_options)

function(qz_x11_services_test name)
  add_executable(${name} ${QZ_X11_SERVICES_TEST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE
    qz_services_test_support qz_xvfb_session qz_x11_services qz_settings GTest::gtest_main
    qz_compile_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()

qz_x11_services_test(X11WorkspaceTest PROPERTIES LABELS x11)
qz_x11_services_test(ForeignGrabDetectorTest PROPERTIES LABELS x11)
qz_x11_services_test(X11SelectionTransferTest PROPERTIES LABELS x11)
qz_x11_services_test(X11SelectionTest PROPERTIES LABELS x11)
qz_x11_services_test(AtSpiAccessibilityTest PROPERTIES LABELS x11)
qz_x11_services_test(AtSpiWarningsTest)
# A Qt application with a line edit, for the accessibility tests.
find_package(Qt6 COMPONENTS Widgets)
if(Qt6Widgets_FOUND)
  add_executable(qz-test-qt-line-edit ${QZ_X11_SERVICES_TEST_DIR}/QtLineEdit.cpp)
  target_link_libraries(qz-test-qt-line-edit PRIVATE Qt6::Widgets)
  add_dependencies(AtSpiAccessibilityTest qz-test-qt-line-edit)
  target_compile_definitions(AtSpiAccessibilityTest PRIVATE
    QZ_QT_LINE_EDIT="$<TARGET_FILE:qz-test-qt-line-edit>")
endif()
# Runs players from a made-up PATH: no display needed.
qz_x11_services_test(SoundPlayerTest)
# What the permission card names when the display lacks an extension.
qz_x11_services_test(MissingExtensionsTest PROPERTIES LABELS x11)
target_link_libraries(MissingExtensionsTest PRIVATE qz_x11_desktop)
