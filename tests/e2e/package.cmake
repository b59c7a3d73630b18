# The real AppImage under the driver: its starts and its self-update (packages from
# tests/appimage/appimage.cmake), offline like the other roads.
if(KAM_APPIMAGE_OK)
  add_executable(package_e2e
    ${CMAKE_CURRENT_LIST_DIR}/road.cpp ${CMAKE_CURRENT_LIST_DIR}/opening.cpp ${CMAKE_CURRENT_LIST_DIR}/webdriver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_roads.cpp)
  target_link_libraries(package_e2e PRIVATE GTest::gtest GTest::gtest_main kam_world kam_runtime kam_settings)
  target_include_directories(package_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(package_e2e PRIVATE
    KAM_PROGRAM="$<TARGET_FILE:kam-launcher-test>" KAM_E2E_SHOTS="${CMAKE_BINARY_DIR}/e2e-shots"
    KAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KAM_TEST_APPIMAGE="${KAM_TEST_APPIMAGE}" KAM_TEST_APPIMAGE_NEXT="${KAM_TEST_APPIMAGE_NEXT}"
    KAM_RELEASE_VERSION="${KAM_RELEASE_VERSION}" KAM_NEXT_VERSION="${KAM_NEXT_VERSION}")
  add_dependencies(package_e2e kam_test_appimages)
  set_target_properties(package_e2e PROPERTIES CROSSCOMPILING_EMULATOR "${_offline}")
  gtest_discover_tests(package_e2e PROPERTIES LABELS e2e TIMEOUT 600 DISCOVERY_TIMEOUT 120)
endif()
