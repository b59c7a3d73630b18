# Sign-in: the secret store on a real gnome-keyring (each binary runs on its own private bus).
set(_keyring ${CMAKE_SOURCE_DIR}/tests/support/keyring-session)

kam_test(secret_store_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_test.cpp LIBS kam_secret_store kam_runtime
  RUNNER ${_keyring} unlocked)

# Calls at a prompt: a hang fails within a minute.
kam_test(secret_store_locked_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_locked_test.cpp LIBS kam_secret_store kam_auth kam_standin
  RUNNER ${_keyring} locked TIMEOUT 60)

# The same, with a prompt that stays up long enough for a player who types slowly.
kam_test(secret_store_slow_prompt_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_slow_prompt_test.cpp LIBS kam_secret_store kam_auth kam_standin
  RUNNER ${_keyring} locked-slow TIMEOUT 60)

# A slow store: every call answered 3 s late by a proxy in front of the keyring.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(slow_store ${CMAKE_SOURCE_DIR}/tests/support/slow_store.cpp)
target_link_libraries(slow_store PRIVATE PkgConfig::GIO)
kam_test(secret_store_slow_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_slow_test.cpp LIBS kam_secret_store kam_runtime
  RUNNER ${_keyring} slow ${CMAKE_CURRENT_BINARY_DIR}/slow_store 3000 TIMEOUT 150)
add_dependencies(secret_store_slow_integration slow_store)

# KeePassXC as the Secret Service, with its dialogs on a display of its own.
kam_test(secret_store_keepassxc_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/secret_store_keepassxc_test.cpp LIBS kam_secret_store kam_auth kam_standin
  RUNNER ${CMAKE_SOURCE_DIR}/tests/support/x-display 1280x800x24 ${CMAKE_SOURCE_DIR}/tests/support/keepassxc-session
  TIMEOUT 90)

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
