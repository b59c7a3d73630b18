# tools/tidy (make tidy) fails on a finding and remembers only files found clean.
add_test(NAME build.TidyFailsOnAFinding
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tidy/check ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tidy-check)
set_tests_properties(build.TidyFailsOnAFinding PROPERTIES LABELS unit)
