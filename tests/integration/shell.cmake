kam_test(game_folders_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_folders_test.cpp
  LIBS kam_shell)
kam_test(site_api_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_api_test.cpp
  LIBS kam_shell kam_standin)
kam_test(ping_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ping_test.cpp
  LIBS kam_shell)
