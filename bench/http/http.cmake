add_executable(bench-http-requests ${CMAKE_CURRENT_LIST_DIR}/requests.cpp)
target_link_libraries(bench-http-requests PRIVATE kam_http kam_standin)
set_target_properties(bench-http-requests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
