kam_test(move_game_integration integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/move_game_test.cpp LIBS kam_shell)
