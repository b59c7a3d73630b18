kam_test(sign_in_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/sign_in_url_test.cpp LIBS kam_auth)
