kam_test(move_game_integration integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/move_game_test.cpp LIBS kam_shell)
kam_test(move_prepare_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/move_then_prepare_test.cpp ${CMAKE_CURRENT_LIST_DIR}/prepare_world.cpp
  LIBS kam_shell kam_game_files GTest::gmock)
