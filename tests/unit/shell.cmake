kam_test(shell_rules_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_rules_test.cpp LIBS kam_shell)
