# A server of bad answers, for the memory a client needs to refuse them (see
# bench/answer_memory.sh).
add_executable(bad_answer_server ${CMAKE_CURRENT_LIST_DIR}/bad_answer_server.cc)
target_link_libraries(bad_answer_server PRIVATE trelvane_testsupport Threads::Threads)
