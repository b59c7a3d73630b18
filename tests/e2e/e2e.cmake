# End to end: the test variant in a real window, driven by WebKitWebDriver, against the world,
# with no network. Each case runs in tests/e2e/offline (its own network namespace, display,
# bus and keyring).
get_filename_component(_ca_dir ${KAM_TEST_CA_FILE} DIRECTORY)
# Each case gets a CA folder of its own, so cases that run at once never trust another's CA
# (only when the folder holds nothing else: a shared one under /tmp, or the build's standin/).
set(_offline ${CMAKE_CURRENT_LIST_DIR}/offline)
if(_ca_dir MATCHES "^/tmp/" OR _ca_dir STREQUAL "${CMAKE_BINARY_DIR}/standin")
  list(APPEND _offline --private ${_ca_dir})
endif()
# build/offline: the same wrapper with this build's options, for scripts and benchmarks.
list(JOIN _offline "\" \"" _offline_words)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/offline
  CONTENT "#!/bin/sh\nexec \"${_offline_words}\" \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_executable(road_e2e
  ${CMAKE_CURRENT_LIST_DIR}/road.cpp ${CMAKE_CURRENT_LIST_DIR}/opening.cpp ${CMAKE_CURRENT_LIST_DIR}/webdriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_evening.cpp ${CMAKE_CURRENT_LIST_DIR}/lobby_and_update.cpp)
target_link_libraries(road_e2e PRIVATE GTest::gtest GTest::gtest_main kam_world kam_runtime kam_settings)
target_include_directories(road_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(road_e2e PRIVATE
  KAM_PROGRAM="$<TARGET_FILE:kam-launcher-test>" KAM_E2E_SHOTS="${CMAKE_BINARY_DIR}/e2e-shots"
  KAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(road_e2e kam-launcher-test)
set_target_properties(road_e2e PROPERTIES
  CROSSCOMPILING_EMULATOR "${_offline}")
gtest_discover_tests(road_e2e PROPERTIES LABELS e2e TIMEOUT 600 DISCOVERY_TIMEOUT 120)


# The same roads on a 1366 x 768 laptop screen.
add_executable(small_screen_e2e
  ${CMAKE_CURRENT_LIST_DIR}/road.cpp ${CMAKE_CURRENT_LIST_DIR}/opening.cpp ${CMAKE_CURRENT_LIST_DIR}/webdriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/small_screen.cpp)
target_link_libraries(small_screen_e2e PRIVATE GTest::gtest GTest::gtest_main kam_world kam_runtime kam_settings)
target_include_directories(small_screen_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(small_screen_e2e PRIVATE
  KAM_PROGRAM="$<TARGET_FILE:kam-launcher-test>" KAM_E2E_SHOTS="${CMAKE_BINARY_DIR}/e2e-shots"
  KAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(small_screen_e2e kam-launcher-test)
set_target_properties(small_screen_e2e PROPERTIES
  CROSSCOMPILING_EMULATOR "${_offline};--screen;1366x768x24")
gtest_discover_tests(small_screen_e2e PROPERTIES LABELS e2e TIMEOUT 600 DISCOVERY_TIMEOUT 120)
