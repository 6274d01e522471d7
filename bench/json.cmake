# JSON benchmarks of the records library; included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(json_bench ${CMAKE_CURRENT_LIST_DIR}/json_bench.cc)
target_link_libraries(json_bench PRIVATE trelvane_models trelvane_bench_support absl::str_format benchmark::benchmark)
add_executable(json_tree_bench ${CMAKE_CURRENT_LIST_DIR}/json_tree_bench.cc)
target_link_libraries(json_tree_bench PRIVATE trelvane_models trelvane_bench_support absl::str_format)
# Names to identifiers in a source's tree answer, through the provider's own
# decode and walk; same interface as the Go baseline it is compared with.
add_executable(tree_names_bench ${CMAKE_CURRENT_LIST_DIR}/tree_names_bench.cc)
target_link_libraries(tree_names_bench PRIVATE trelvane_provider)
