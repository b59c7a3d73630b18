# bench/idle/run [SECONDS]: start-up time to the play screen and its idle CPU and memory,
# against a bare WebKitGTK window, both through WebKitWebDriver.
add_executable(bench-idle ${CMAKE_CURRENT_LIST_DIR}/idle.cpp ${CMAKE_CURRENT_LIST_DIR}/session.cpp
               ${CMAKE_SOURCE_DIR}/tests/e2e/webdriver.cpp)
target_link_libraries(bench-idle PRIVATE kam_runtime kam_standin kam_settings nlohmann_json::nlohmann_json)
target_include_directories(bench-idle PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
