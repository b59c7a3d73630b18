# The world against the real back end (no window): sign-in, install, match cycle, play.
kam_test(world_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_test.cpp LIBS kam_shell kam_world
  RUNNER ${CMAKE_SOURCE_DIR}/tests/support/keyring-session unlocked)
