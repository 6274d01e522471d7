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
