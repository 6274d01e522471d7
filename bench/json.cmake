# JSON benchmarks of the records library; included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(json_bench ${CMAKE_CURRENT_LIST_DIR}/json_bench.cc)
target_link_libraries(json_bench PRIVATE trelvane_models absl::str_format benchmark::benchmark)
add_executable(json_tree_bench ${CMAKE_CURRENT_LIST_DIR}/json_tree_bench.cc)
target_link_libraries(json_tree_bench PRIVATE trelvane_models absl::str_format)
