kam_test(install_steps_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_steps_test.cpp ${CMAKE_CURRENT_LIST_DIR}/prepare_world.cpp
  LIBS kam_shell kam_game_files GTest::gmock)
kam_test(prepare_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/prepare_test.cpp ${CMAKE_CURRENT_LIST_DIR}/prepare_world.cpp
  LIBS kam_shell kam_game_files GTest::gmock)
