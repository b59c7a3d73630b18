# bench/updater/run: the game folder copy against cp -a, update verification against minisign.
add_executable(bench-copy-dir ${CMAKE_CURRENT_LIST_DIR}/copy_dir.cpp)
target_link_libraries(bench-copy-dir PRIVATE kam_shell)
add_executable(bench-verify ${CMAKE_CURRENT_LIST_DIR}/verify.cpp)
target_include_directories(bench-verify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench-verify PRIVATE kam_self_updater kam_runtime)
