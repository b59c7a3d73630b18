# The page's own tests (Vitest), one ctest entry per test file.
file(GLOB _page_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/tests/*.test.js)
foreach(_t IN LISTS _page_tests)
  get_filename_component(_name ${_t} NAME_WE)
  add_test(NAME page.${_name}
    COMMAND npx vitest run --reporter=verbose tests/${_name}.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(page.${_name} PROPERTIES LABELS page ENVIRONMENT "NO_COLOR=1;CI=1")
endforeach()
