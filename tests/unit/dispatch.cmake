kam_test(dispatch_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp LIBS kam_shell)
target_compile_definitions(dispatch_unit PRIVATE KAM_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
# A body that reads a misspelt argument does not compile.
add_library(misspelt_argument OBJECT ${CMAKE_CURRENT_LIST_DIR}/misspelt_argument.cpp)
target_link_libraries(misspelt_argument PRIVATE kam_command)
add_test(NAME command.MisspeltArgumentDoesNotCompile
  COMMAND ${CMAKE_COMMAND} -DCOMPILE_COMMANDS=${CMAKE_BINARY_DIR}/compile_commands.json
    -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/misspelt_argument.cpp -DDEFINE=KAM_PLANTED_TYPO
    "-DEXPECT=has no member named 'hots'" -P ${CMAKE_SOURCE_DIR}/cmake/compile_fails.cmake)
set_tests_properties(command.MisspeltArgumentDoesNotCompile PROPERTIES LABELS unit)
