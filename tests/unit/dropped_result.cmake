# A dropped Result fails the build (shell/core/error.hpp marks it [[nodiscard]], -Werror).
add_test(NAME build.DroppedResultFailsToCompile
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dropped_result/check ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR}/src)
set_tests_properties(build.DroppedResultFailsToCompile PROPERTIES LABELS unit)
