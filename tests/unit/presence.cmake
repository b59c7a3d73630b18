kam_test(presence_status_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/presence_status_test.cpp
  LIBS kam_presence)
