kam_test(self_update_integration integration SOURCES ${CMAKE_CURRENT_LIST_DIR}/self_update_test.cpp
  LIBS kam_shell kam_standin OpenSSL::Crypto)
target_compile_definitions(self_update_integration PRIVATE KAM_RELEASE_VERSION="${KAM_RELEASE_VERSION}")
