kam_test(site_rules_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_rules_test.cpp LIBS kam_site)
