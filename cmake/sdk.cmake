# The management API client library, globbed per layer so new files join
# without edits here. Tests named *_test.cc beside the code build into one
# test binary per layer.

function(trelvane_glob_lib name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  list(TRANSFORM ARG_DIRS PREPEND ${CMAKE_SOURCE_DIR}/)
  trelvane_collect_sources(srcs tests DIRS ${ARG_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(srcs)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(tests AND TRELVANE_UNIT_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} trelvane_testsupport GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endif()
endfunction()

# HTTP request layer, URL helpers, errors. libcurl is loaded at run time on
# the first request (unirest/curl_library.h): only its header is used here.
trelvane_glob_lib(trelvane_http DIRS unirest apihelper
  DEPS ${CMAKE_DL_LIBS} OpenSSL::SSL absl::strings absl::str_format absl::time simdjson::simdjson Threads::Threads)
target_include_directories(trelvane_http PUBLIC $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)

# Records and enumerations with their JSON codec.
trelvane_test_support(trelvane_models_testing DIR models DEPS trelvane_models)
trelvane_glob_lib(trelvane_models DIRS models
  DEPS trelvane_http simdjson::simdjson absl::strings absl::str_format absl::time
  TEST_DEPS trelvane_models_testing)

# Configuration, token, facade and every controller. The controllers come
# from managementsdk/controllers.def, the one list of them; from it this file
# derives the directories to build and two headers the preprocessor cannot
# make itself, since an #include cannot come out of a macro:
#   managementsdk/typed_controllers.h   the interface headers of the TYPED ones
#   managementsdk/catalogue_lines.def   every operations.def in list order, each
#                                       between the two lines that name its
#                                       controller to the expanding macros
# Both are written under the build tree and rewritten only when they change.
function(trelvane_read_controllers out_dirs)
  set(list_file ${CMAKE_SOURCE_DIR}/managementsdk/controllers.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^TRELVANE_CONTROLLER")
  # A new or removed operations.def makes the build configure again, so that
  # the check against the list below runs.
  file(GLOB def_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/operations.def)
  set(dirs)
  set(headers "// Made by cmake/sdk.cmake from managementsdk/controllers.def; do not edit.\n")
  set(catalogue "${headers}// No include guard on purpose: expanded with different macros each time.\n")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^TRELVANE_CONTROLLER\\(([a-z]+), ([A-Z]+), ([A-Za-z]+), (TYPED|CATALOGUE), ([0-9]+)\\)$")
      message(FATAL_ERROR "managementsdk/controllers.def: cannot read the line '${line}'")
    endif()
    set(dir ${CMAKE_MATCH_1})
    set(args "${CMAKE_MATCH_4}, ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_5}")
    list(APPEND dirs ${dir})
    set(def ${CMAKE_SOURCE_DIR}/${dir}/operations.def)
    list(FIND def_files ${def} found)
    if(CMAKE_MATCH_5 EQUAL 0 AND NOT found EQUAL -1)
      message(FATAL_ERROR "${dir}/operations.def exists, but managementsdk/controllers.def counts no lines for ${dir}")
    elseif(NOT CMAKE_MATCH_5 EQUAL 0 AND found EQUAL -1)
      message(FATAL_ERROR "managementsdk/controllers.def counts lines for ${dir}, but ${dir}/operations.def is missing")
    endif()
    if(CMAKE_MATCH_4 STREQUAL "TYPED")
      string(APPEND headers "#include \"${dir}/${dir}.h\"\n")
    endif()
    if(NOT CMAKE_MATCH_5 EQUAL 0)
      string(APPEND catalogue
        "#define TRELVANE_OPERATION(NAME, METHOD, PATH) TRELVANE_CATALOGUE_LINE(${args}, NAME, METHOD, PATH)\n"
        "TRELVANE_CATALOGUE_BEGIN(${args})\n"
        "#include \"${dir}/operations.def\"\n"
        "TRELVANE_CATALOGUE_END(${args})\n"
        "#undef TRELVANE_OPERATION\n")
    endif()
  endforeach()
  set(gen ${CMAKE_BINARY_DIR}/generated/managementsdk)
  file(CONFIGURE OUTPUT ${gen}/typed_controllers.h CONTENT "${headers}" @ONLY)
  file(CONFIGURE OUTPUT ${gen}/catalogue_lines.def CONTENT "${catalogue}" @ONLY)
  set(${out_dirs} ${dirs} PARENT_SCOPE)
endfunction()
trelvane_read_controllers(TRELVANE_CONTROLLER_DIRS)

trelvane_test_support(trelvane_sdk_testing DIR managementsdk DEPS trelvane_sdk)
trelvane_glob_lib(trelvane_sdk DIRS configuration managementsdk ${TRELVANE_CONTROLLER_DIRS}
  DEPS trelvane_models trelvane_http
  TEST_DEPS trelvane_sdk_testing)
target_include_directories(trelvane_sdk PUBLIC ${CMAKE_BINARY_DIR}/generated)
