kam_test(http_bodies_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_bodies_test.cpp LIBS kam_http)
kam_test(http_system_store_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_system_store_test.cpp LIBS kam_http)
