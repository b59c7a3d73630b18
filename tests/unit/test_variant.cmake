kam_test(test_variant_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_variant_test.cpp LIBS kam_shell)
target_compile_definitions(test_variant_unit PRIVATE KAM_TEST_VARIANT=1 KAM_BINARY_DIR="${CMAKE_BINARY_DIR}")
