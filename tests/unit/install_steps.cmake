kam_test(install_steps_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_steps_test.cpp LIBS kam_shell)
