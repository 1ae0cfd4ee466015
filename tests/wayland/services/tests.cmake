# Tests of the Wayland desktop services; those labelled wayland start their own headless
# sway (as the unprivileged user qz-wltest, so they skip unless run as root).
if(NOT TARGET qz_wayland_services)
  return()
endif()
set(QZ_WL_SERVICES_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

function(qz_wayland_services_test name)
  add_executable(${name} ${QZ_WL_SERVICES_TEST_DIR}/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE qz_wayland_services GTest::gtest_main qz_compile_options)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()

qz_wayland_services_test(WaylandAccessibilityTest)
target_link_libraries(WaylandAccessibilityTest PRIVATE qz_fakes)

add_library(qz_sway_bed STATIC
  ${QZ_WL_SERVICES_TEST_DIR}/SwayBed.cpp ${QZ_WL_SERVICES_TEST_DIR}/SwayBed.h
  ${PROJECT_SOURCE_DIR}/tests/x11/input/PollLoop.cpp ${PROJECT_SOURCE_DIR}/tests/x11/input/PollLoop.h
)
target_include_directories(qz_sway_bed PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qz_sway_bed PUBLIC qz_platform PRIVATE qz_compile_options)

qz_wayland_services_test(WaylandServicesTest PROPERTIES LABELS wayland)
target_link_libraries(WaylandServicesTest PRIVATE qz_sway_bed)
# AT-SPI as the bed's user, on the user's session bus: a process of its own.
qz_wayland_services_test(WaylandAtSpiTest PROPERTIES LABELS wayland)
target_link_libraries(WaylandAtSpiTest PRIVATE qz_sway_bed qz_x11_services)
if(TARGET qz-test-qt-line-edit)
  foreach(test WaylandServicesTest WaylandAtSpiTest)
    add_dependencies(${test} qz-test-qt-line-edit)
    target_compile_definitions(${test} PRIVATE
      QZ_QT_LINE_EDIT="$<TARGET_FILE:qz-test-qt-line-edit>")
  endforeach()
endif()

# The program behind swaylock, a scene of the Wayland bed: included after the bed's
# tests.cmake, it is built where the bed is.
if(TARGET qz_wayland_bed)
  add_executable(SessionLockSceneTest ${QZ_WL_SERVICES_TEST_DIR}/SessionLockSceneTest.cpp)
  target_link_libraries(SessionLockSceneTest PRIVATE qz_wayland_bed GTest::gtest_main
    qz_compile_options)
  add_dependencies(SessionLockSceneTest qz-reraduvu)
  if(TARGET qz_wayland_desktop)
    target_compile_definitions(SessionLockSceneTest PRIVATE QZ_WAYLAND_BACKEND=1)
  endif()
  gtest_discover_tests(SessionLockSceneTest DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS wayland TIMEOUT 180)
endif()
