# The world against the real back end (no window): sign-in, install, match cycle, play.
kam_test(world_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_test.cpp LIBS kam_shell kam_world
  RUNNER ${CMAKE_SOURCE_DIR}/tests/support/keyring-session unlocked)

# The world's site answers in the shapes that the page's stand-in is held to as well.
kam_test(world_shapes_integration integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/world_shapes_test.cpp LIBS kam_world)
target_compile_definitions(world_shapes_integration PRIVATE KAM_SITE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures/site")
