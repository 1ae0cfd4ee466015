# Tests of the X11 input side. Those named X11*Test start their own Xvfb.
set(QZ_X11_INPUT_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

function(qz_x11_input_test name)
  add_executable(${name} ${QZ_X11_INPUT_TEST_DIR}/${name}.cpp ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE qz_x11_input GTest::gtest_main qz_compile_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS x11)
endfunction()

# Keymaps compiled from names, key tables and the ledger: no display needed.
qz_x11_input_test(XkbKeymapTest)
target_link_libraries(XkbKeymapTest PRIVATE qz_layouts qz_fakes)

# Against a private Xvfb each.
qz_x11_input_test(X11InputTest
  ${QZ_X11_INPUT_TEST_DIR}/PollLoop.cpp ${QZ_X11_INPUT_TEST_DIR}/PollLoop.h
  ${QZ_X11_INPUT_TEST_DIR}/X11TestKit.cpp ${QZ_X11_INPUT_TEST_DIR}/X11TestKit.h)
target_link_libraries(X11InputTest PRIVATE qz_xvfb_session qz_platform_threads qz_x11_services
  qz_fakes)

# Our-event ledger, held-key guard and character lookup: no display needed.
qz_x11_input_test(X11InputLogicTest)
target_link_libraries(X11InputLogicTest PRIVATE qz_fakes)
