kam_test(install_unit unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/install_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_paths_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_digest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_installed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/install_forge_mods_test.cpp
  LIBS kam_prepare)
