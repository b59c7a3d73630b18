pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(kam_standin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/standin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certs.cpp)
target_include_directories(kam_standin PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kam_standin PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# A stand-in serving a folder over HTTPS, for running the test variant of the program by hand.
add_executable(standin-server ${CMAKE_CURRENT_LIST_DIR}/server_main.cpp)
target_link_libraries(standin-server PRIVATE kam_standin kam_settings)
