kam_test(updater_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_test.cpp LIBS kam_self_updater kam_runtime)
kam_test(minisign_files_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/minisign_files_test.cpp LIBS kam_self_updater kam_runtime)
