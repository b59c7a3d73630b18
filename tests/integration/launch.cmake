kam_test(launch_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_test.cpp
  LIBS kam_game kam_game_log)
target_compile_definitions(launch_integration PRIVATE
  KAM_GAME_SOURCE="${CMAKE_CURRENT_LIST_DIR}/game/Game.java")
kam_test(play_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_test.cpp
  LIBS kam_shell kam_standin)
target_compile_definitions(play_integration PRIVATE
  KAM_GAME_SOURCE="${CMAKE_CURRENT_LIST_DIR}/game/Game.java")
