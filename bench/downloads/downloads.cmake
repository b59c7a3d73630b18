set(KAM_BENCH_ASSET_INDEX "${CMAKE_SOURCE_DIR}/../shared/fixtures/asset-index-5.json"
    CACHE FILEPATH "Asset index whose size distribution the downloads benchmark copies")
add_executable(downloads_bench ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp)
target_link_libraries(downloads_bench PRIVATE kam_prepare kam_standin kam_runtime)
target_compile_definitions(downloads_bench PRIVATE KAM_BENCH_ASSET_INDEX="${KAM_BENCH_ASSET_INDEX}")
set_target_properties(downloads_bench PROPERTIES OUTPUT_NAME downloads
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
