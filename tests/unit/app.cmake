kam_test(app_paths_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_paths_test.cpp LIBS kam_app)
kam_test(app_fit_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_fit_test.cpp LIBS kam_app)
