kam_test(ranked_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/ranked_test.cpp LIBS kam_game)
kam_test(launch_args_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_args_test.cpp LIBS kam_game)
target_compile_definitions(launch_args_unit PRIVATE KAM_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
kam_test(game_log_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_log_test.cpp LIBS kam_game_log)
