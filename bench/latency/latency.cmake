# bench/latency/run: a start with every service a round trip away, behind delaying relays.
add_executable(kam-launcher-latency ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(kam-launcher-latency PRIVATE kam_shell)
target_compile_definitions(kam-launcher-latency PRIVATE KAM_TEST_VARIANT=1 KAM_TEST_SPLIT_ORIGINS=1)

add_executable(bench-latency ${CMAKE_CURRENT_LIST_DIR}/latency.cpp ${CMAKE_CURRENT_LIST_DIR}/far.cpp
               ${CMAKE_CURRENT_LIST_DIR}/accept.cpp ${CMAKE_SOURCE_DIR}/bench/idle/session.cpp
               ${CMAKE_SOURCE_DIR}/tests/e2e/webdriver.cpp)
target_link_libraries(bench-latency PRIVATE kam_runtime kam_standin kam_settings nlohmann_json::nlohmann_json)
target_include_directories(bench-latency PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
