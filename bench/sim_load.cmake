# Load generator used to measure the simulator's request rate (see
# docs/simulator.md); included from bench/CMakeLists.txt.
add_executable(trelvane-sim-load ${CMAKE_CURRENT_LIST_DIR}/sim_load.cc)
target_link_libraries(trelvane-sim-load PRIVATE CURL::libcurl Threads::Threads)
set_target_properties(trelvane-sim-load PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
