# The world program as `make demo` starts it: its CA across restarts, a taken port.
kam_test(world_program_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_program_test.cpp
  LIBS kam_http kam_runtime)
target_compile_definitions(world_program_integration PRIVATE WORLD_PROGRAM="$<TARGET_FILE:world>")
add_dependencies(world_program_integration world)
