# The page's own tests: one ctest entry per Vitest file, and the screens in chromium.
file(GLOB _page_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/tests/*.test.js)
foreach(_t IN LISTS _page_tests)
  get_filename_component(_name ${_t} NAME_WE)
  add_test(NAME page.${_name}
    COMMAND npx vitest run --reporter=verbose tests/${_name}.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(page.${_name} PROPERTIES LABELS page ENVIRONMENT "${KAM_PAGE_ENV}")
endforeach()

# The screens build the page once into their own folder and save pictures under build/page-shots.
add_test(NAME page.screens
  COMMAND npx playwright test
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
set_tests_properties(page.screens PROPERTIES LABELS page TIMEOUT 900
  ENVIRONMENT "${KAM_PAGE_ENV};PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1;KAM_PAGE_SHOTS=${CMAKE_SOURCE_DIR}/build/page-shots")

# The page's modules import one way only: an import circle anywhere in web/src, .svelte files
# included, fails.
add_test(NAME page.circles
  COMMAND npm run --silent circles
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
set_tests_properties(page.circles PROPERTIES LABELS page ENVIRONMENT "${KAM_PAGE_ENV}")
