# Cost of a read callback against trelvane-sim, beside a bare TLS client's
# cost for the same two exchanges (see bench/callback_cost.sh).
find_package(ZLIB REQUIRED)
add_executable(callback_cost_bench ${CMAKE_CURRENT_LIST_DIR}/callback_cost.cc)
target_link_libraries(callback_cost_bench PRIVATE trelvane_provider trelvane_sim OpenSSL::SSL ZLIB::ZLIB)
