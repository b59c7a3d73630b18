# bench/idle/run [SECONDS]: idle CPU and memory against a bare WebKitGTK window.
add_executable(bench-idle ${CMAKE_CURRENT_LIST_DIR}/idle.cpp)
target_link_libraries(bench-idle PRIVATE kam_runtime)
target_include_directories(bench-idle PRIVATE ${CMAKE_SOURCE_DIR}/bench)
