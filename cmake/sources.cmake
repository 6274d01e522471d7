# trelvane_collect_sources(<out_srcs> <out_tests> DIRS <dir>...)
#
# Globs every *.cc of each directory (relative ones are taken from the calling
# CMakeLists.txt's directory) and splits them: files named *_test.cc go to
# <out_tests>, the rest to <out_srcs>. The globs are re-checked at build time,
# so a new file joins its library or test binary without an edit. Every
# library of the tree takes its sources from here (an entry point, main.cc,
# is filtered out and given to its executable by name).
function(trelvane_collect_sources out_srcs out_tests)
  cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
  set(srcs)
  set(tests)
  foreach(dir IN LISTS ARG_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${dir}/*.cc)
    foreach(f IN LISTS dir_srcs)
      if(f MATCHES "_test\\.cc$")
        list(APPEND tests ${f})
      else()
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  set(${out_srcs} ${srcs} PARENT_SCOPE)
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# trelvane_test_support(<name> DIR <layer dir> [BASE <dir>] DEPS <lib>...)
#
# The test-only library of a layer: the files of <layer dir>/testkit/. Test
# support lives in a testkit/ folder beside the code it serves (tests/support/
# for what crosses layers), never in the layer's own folder, so nothing of it
# ships; tests link it by name. It is built only for the tests that link it.
# Its headers are included by their path from BASE (the repository root by
# default: "trelvane/testkit/x.h"; the client's "models/testkit/x.h").
function(trelvane_test_support name)
  cmake_parse_arguments(ARG "" "DIR;BASE" "DEPS" ${ARGN})
  if(NOT ARG_BASE)
    set(ARG_BASE ${CMAKE_SOURCE_DIR})
  endif()
  get_filename_component(dir ${ARG_DIR}/testkit ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(base ${ARG_BASE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH path ${base} ${dir})
  trelvane_collect_sources(srcs tests DIRS ${dir})
  if(srcs)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  trelvane_expose_headers(${name} BASE ${base} DIRS ${path})
  trelvane_layer(tests ${name})
endfunction()

# trelvane_unit_tests(<name> PREFIX <layer.> SOURCES <file>... LINK <lib>...
#                     [PROPERTIES <ctest property> <value>...])
#
# A GoogleTest binary of unit tests, its cases named "<layer.><Suite>.<Case>"
# in ctest so that a failing line says which layer broke. Built only with
# TRELVANE_UNIT_TESTS.
function(trelvane_unit_tests name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LINK;PROPERTIES" ${ARGN})
  if(NOT ARG_SOURCES OR NOT TRELVANE_UNIT_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gmock GTest::gtest_main)
  trelvane_layer(tests ${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES LABELS unit ${ARG_PROPERTIES})
endfunction()
