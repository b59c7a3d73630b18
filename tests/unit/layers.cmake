# Every include between the rooms of src/ points down their links (see tools/check_layers).
add_test(NAME layers.IncludesPointDown COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check_layers ${CMAKE_SOURCE_DIR}/src)
set_tests_properties(layers.IncludesPointDown PROPERTIES LABELS unit)
add_test(NAME layers.CheckFailsOnEachFault
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/unit/check_layers_test.sh ${CMAKE_SOURCE_DIR}/tools/check_layers)
set_tests_properties(layers.CheckFailsOnEachFault PROPERTIES LABELS unit)
