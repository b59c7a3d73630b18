# bench/prepare/run: a whole preparation against aria2c + sha1sum on the same bytes.
set(KAM_BENCH_ASSET_INDEX "${CMAKE_SOURCE_DIR}/../shared/fixtures/asset-index-5.json"
    CACHE FILEPATH "Asset index whose size distribution the benchmarks copy")
add_executable(prepare_bench ${CMAKE_CURRENT_LIST_DIR}/prepare.cpp
               ${CMAKE_SOURCE_DIR}/tests/integration/prepare_world.cpp)
target_include_directories(prepare_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(prepare_bench PRIVATE kam_shell kam_game_files)
target_compile_definitions(prepare_bench PRIVATE KAM_BENCH_ASSET_INDEX="${KAM_BENCH_ASSET_INDEX}")
set_target_properties(prepare_bench PROPERTIES OUTPUT_NAME prepare RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
