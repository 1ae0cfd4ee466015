# The layouts on Wayland: the compositors' control sockets (played by small fake
# servers), the layouts and key texts read from a grab keymap, and one switch through
# a real headless sway.
find_package(nlohmann_json 3 REQUIRED)
add_library(qz_fake_socket_server STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakeSocketServer.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeSocketServer.h)
target_include_directories(qz_fake_socket_server PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qz_fake_socket_server PRIVATE qz_compile_options)

function(qz_wayland_layouts_test name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock qz_compile_options)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

qz_wayland_layouts_test(CompositorLayoutsTest qz_wayland_layouts qz_fake_socket_server)
qz_wayland_layouts_test(WaylandInputSourcesTest qz_wayland_layouts qz_fakes)
qz_wayland_layouts_test(WaylandKeyTranslatorTest qz_wayland_layouts qz_fakes)
add_library(qz_headless_sway STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HeadlessSway.cpp ${CMAKE_CURRENT_LIST_DIR}/HeadlessSway.h)
target_include_directories(qz_headless_sway PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(qz_headless_sway PRIVATE qz_compile_options)
qz_wayland_layouts_test(SwayLayoutsTest qz_wayland_layouts qz_headless_sway qz_wayland_protocols qz_fakes
  nlohmann_json::nlohmann_json)
