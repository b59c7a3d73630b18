pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(kam_standin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_holder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw.cpp)
target_include_directories(kam_standin PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kam_standin PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# A stand-in serving a folder over HTTPS, for running the test variant of the program by hand.
add_executable(standin-server ${CMAKE_CURRENT_LIST_DIR}/server_main.cpp)
target_link_libraries(standin-server PRIVATE kam_standin kam_settings)

# The documents and files of a whole preparation (version info, manifest, libraries, assets,
# loader installer, Java runtime), for the preparation tests and the world.
add_library(kam_game_files STATIC ${CMAKE_CURRENT_LIST_DIR}/game_files.cpp)
target_link_libraries(kam_game_files PUBLIC kam_standin kam_runtime nlohmann_json::nlohmann_json
  PkgConfig::ARCHIVE OpenSSL::Crypto)

# The world: every outside service of the test variant on its stand-in origin (`make demo`,
# the end-to-end tests).
file(GLOB _world_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/world/*.cpp)
list(REMOVE_ITEM _world_src ${CMAKE_CURRENT_LIST_DIR}/world/main.cpp)
add_library(kam_world STATIC ${_world_src} ${CMAKE_CURRENT_LIST_DIR}/discord_ipc.cpp)
target_link_libraries(kam_world PUBLIC kam_game_files)
target_compile_definitions(kam_world PRIVATE
  KAM_STANDIN_GAME_SOURCE="${CMAKE_CURRENT_LIST_DIR}/world/StandinGame.java"
  KAM_SITE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/site")
add_executable(world ${CMAKE_CURRENT_LIST_DIR}/world/main.cpp)
target_link_libraries(world PRIVATE kam_world kam_settings)
set_target_properties(world PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
