add_executable(fetch_tool ${CMAKE_CURRENT_LIST_DIR}/fetch_tool.cpp)
target_link_libraries(fetch_tool PRIVATE kam_downloads)

kam_test(downloads_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads_test.cpp
  LIBS kam_downloads kam_standin kam_runtime)
target_compile_definitions(downloads_integration PRIVATE FETCH_TOOL="$<TARGET_FILE:fetch_tool>")
add_dependencies(downloads_integration fetch_tool)
