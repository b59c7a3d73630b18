# tools/tidy fails on a finding and remembers only files found clean.
add_test(NAME build.TidyFailsOnAFinding
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tidy/check ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tidy-check)
# clang-tidy over src/: files in the committed list (tools/tidy-clean, which make tidy
# refreshes) are taken as clean unread, so this checks only the files changed since.
add_test(NAME build.Tidy COMMAND ${CMAKE_SOURCE_DIR}/tools/tidy ${CMAKE_BINARY_DIR} --check -j 2)
set_tests_properties(build.TidyFailsOnAFinding build.Tidy PROPERTIES LABELS unit)
# A change to a header many files read is checked file by file: give it the time.
set_tests_properties(build.Tidy PROPERTIES TIMEOUT 1800)
