kam_test(http_client_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
  LIBS kam_http kam_standin)
kam_test(http_nginx_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_nginx_test.cpp
  LIBS kam_http kam_standin OpenSSL::SSL)
