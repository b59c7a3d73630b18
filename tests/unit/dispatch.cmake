kam_test(dispatch_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp LIBS kam_shell)
