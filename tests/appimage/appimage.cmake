# The packages the tests run: the test variant packed as the release is (this version), and
# the same program linked with the next version, to update to. Only the version's file and
# the link differ, so the second package costs one small compile.
if(KAM_APPIMAGE_OK)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _v ${KAM_RELEASE_VERSION})
  math(EXPR _next_patch "${CMAKE_MATCH_3} + 1")
  set(KAM_NEXT_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${_next_patch})

  add_executable(kam-launcher-test-next ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_CURRENT_LIST_DIR}/next_version.cpp)
  target_link_libraries(kam-launcher-test-next PRIVATE kam_shell)
  target_compile_definitions(kam-launcher-test-next PRIVATE KAM_TEST_VARIANT=1 KAM_VERSION="${KAM_NEXT_VERSION}")
  set_target_properties(kam-launcher-test-next PROPERTIES BUILD_RPATH "\$ORIGIN/../lib")
  target_link_options(kam-launcher-test-next PRIVATE "LINKER:--disable-new-dtags")

  set(_dir ${CMAKE_BINARY_DIR}/appimage-test)
  file(MAKE_DIRECTORY ${_dir})
  set(KAM_TEST_APPIMAGE ${_dir}/KaM_Launcher-${KAM_RELEASE_VERSION}-x86_64.AppImage)
  set(KAM_TEST_APPIMAGE_NEXT ${_dir}/KaM_Launcher-${KAM_NEXT_VERSION}-x86_64.AppImage)
  kam_appimage(OUTPUT ${KAM_TEST_APPIMAGE} PROGRAM kam-launcher-test VERSION ${KAM_RELEASE_VERSION})
  kam_appimage(OUTPUT ${KAM_TEST_APPIMAGE_NEXT} PROGRAM kam-launcher-test-next VERSION ${KAM_NEXT_VERSION})
  add_custom_target(kam_test_appimages ALL DEPENDS ${KAM_TEST_APPIMAGE} ${KAM_TEST_APPIMAGE_NEXT})

  kam_test(appimage_package integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp LIBS kam_runtime)
  add_dependencies(appimage_package kam_test_appimages)
  target_compile_definitions(appimage_package PRIVATE
    KAM_APPIMAGE="${KAM_TEST_APPIMAGE}" KAM_APPIMAGE_RUNTIME="$<TARGET_FILE:kam-appimage-runtime>"
    KAM_APPIMAGE_PROGRAM="$<TARGET_FILE:kam-launcher-test>" KAM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KAM_C_COMPILER="${CMAKE_C_COMPILER}")
endif()
