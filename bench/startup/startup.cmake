# bench/startup/run: start-up time and idle memory against a bare WebKitGTK window.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(bench-webview-reference ${CMAKE_CURRENT_LIST_DIR}/reference.cpp)
target_link_libraries(bench-webview-reference PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
add_executable(bench-startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(bench-startup PRIVATE kam_runtime PkgConfig::X11)
target_include_directories(bench-startup PRIVATE ${CMAKE_SOURCE_DIR}/bench)
