# Sign-in: the secret store on a real gnome-keyring (each binary runs on its own private bus).
set(_keyring ${CMAKE_SOURCE_DIR}/tests/support/keyring-session)

kam_test(secret_store_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_test.cpp LIBS kam_secret_store kam_runtime
  RUNNER ${_keyring} unlocked)

foreach(_mode locked absent hung)
  kam_test(secret_store_${_mode}_integration integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_unavailable_test.cpp LIBS kam_secret_store
    RUNNER ${_keyring} ${_mode} PREFIX "${_mode}.")
endforeach()
