add_library(kam_discord_standin STATIC ${CMAKE_SOURCE_DIR}/tests/standin/discord_ipc.cpp)
target_include_directories(kam_discord_standin PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kam_discord_standin PUBLIC nlohmann_json::nlohmann_json Threads::Threads)

kam_test(presence_integration integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/presence_test.cpp
  LIBS kam_presence kam_discord_standin)
