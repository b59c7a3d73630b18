# Sign-in: the secret store on a real gnome-keyring (each binary runs on its own private bus).
set(_keyring ${CMAKE_SOURCE_DIR}/tests/support/keyring-session)

kam_test(secret_store_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_test.cpp LIBS kam_secret_store kam_runtime
  RUNNER ${_keyring} unlocked)

kam_test(secret_store_locked_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_locked_test.cpp LIBS kam_secret_store kam_auth kam_standin
  RUNNER ${_keyring} locked)

# The same, with a prompt that stays up long enough for a player who types slowly.
kam_test(secret_store_slow_prompt_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_slow_prompt_test.cpp LIBS kam_secret_store kam_auth kam_standin
  RUNNER ${_keyring} locked-slow)

foreach(_mode absent hung)
  kam_test(secret_store_${_mode}_integration integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_unavailable_test.cpp LIBS kam_secret_store
    RUNNER ${_keyring} ${_mode} PREFIX "${_mode}.")
endforeach()

# The token chain, resume and logout: stand-ins for every host, a real keyring.
kam_test(token_chain_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_chain_test.cpp LIBS kam_auth kam_standin
  RUNNER ${_keyring} unlocked)

foreach(_mode absent hung)
  kam_test(auth_without_store_${_mode}_integration integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/auth_without_store_test.cpp LIBS kam_auth kam_standin
    RUNNER ${_keyring} ${_mode} PREFIX "${_mode}.")
endforeach()
