# The C++ is as .clang-format writes it; the page passes ESLint and its type check.
add_test(NAME format.CppAsClangFormatWritesIt COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_format)
set_tests_properties(format.CppAsClangFormatWritesIt PROPERTIES LABELS unit)
add_test(NAME page.lint COMMAND npx eslint --max-warnings 0 . WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
set_tests_properties(page.lint PROPERTIES LABELS page ENVIRONMENT "${KAM_PAGE_ENV}")
add_test(NAME page.types COMMAND npx svelte-check --threshold warning --fail-on-warnings
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
set_tests_properties(page.types PROPERTIES LABELS page ENVIRONMENT "${KAM_PAGE_ENV}")
