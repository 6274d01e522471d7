# trelvane_collect_sources(<out_srcs> <out_tests> DIRS <dir>...)
#
# Globs every *.cc of each directory (relative ones are taken from the calling
# CMakeLists.txt's directory) and splits them: files named *_test.cc go to
# <out_tests>, the rest to <out_srcs>. The globs are re-checked at build time,
# so a new file joins its library or test binary without an edit.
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

# trelvane_test_support(<name> DIR <layer dir> DEPS <lib>...)
#
# The test-only library of a layer: the files of <layer dir>/testing/. Test
# support lives in a testing/ folder beside the code it serves (tests/support/
# for what crosses layers), never in the layer's own folder, so nothing of it
# ships; tests link it by name. It is built only for the tests that link it.
function(trelvane_test_support name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  get_filename_component(dir ${ARG_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/testing/*.cc)
  if(srcs)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
