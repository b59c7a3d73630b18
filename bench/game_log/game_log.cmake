add_executable(bench-game-log ${CMAKE_CURRENT_LIST_DIR}/watch_bench.cpp)
target_link_libraries(bench-game-log PRIVATE kam_game_log)
