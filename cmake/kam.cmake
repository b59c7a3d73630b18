# kam_library(name folder deps...): a static library of every .cpp directly in folder.
function(kam_library name folder)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
  else()
    add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC nlohmann_json::nlohmann_json kam_settings ${ARGN})
endfunction()

# kam_test(name label sources... LIBS libs...): one GoogleTest binary, one ctest entry per case.
# RUNNER cmd args...: a wrapper that runs the binary (listing and every case), e.g. on a private bus.
# PREFIX text: put before each case name (one source built into several binaries).
# TIMEOUT seconds: each case's limit, so that a hang fails soon (default: ctest's).
function(kam_test name label)
  cmake_parse_arguments(T "" "PREFIX;TIMEOUT" "SOURCES;LIBS;ENV;RUNNER" ${ARGN})
  set(_timeout)
  if(T_TIMEOUT)
    set(_timeout TIMEOUT ${T_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(T_RUNNER)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${T_RUNNER})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS ${label} ENVIRONMENT "${T_ENV}" ${_timeout}
    DISCOVERY_TIMEOUT 60)
endfunction()
