kam_test(text_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/utf8_test.cpp LIBS kam_text)
