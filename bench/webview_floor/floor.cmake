# bench/webview_floor/run [SECONDS]: what the web view alone charges for a stepped dot and for
# bridge calls at the play screen's rate, against the same window still.
add_executable(bench-webview-floor ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_link_libraries(bench-webview-floor PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
target_include_directories(bench-webview-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench)
