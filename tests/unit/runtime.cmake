kam_test(runtime_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_test.cpp LIBS kam_runtime)
kam_test(process_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp LIBS kam_runtime)
kam_test(host_port_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_port_test.cpp LIBS kam_runtime)
