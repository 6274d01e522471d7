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

# Configuration, token, facade and every controller.
set(TRELVANE_CONTROLLER_DIRS
  accesstokens activedirectory alerts antivirusservicegroup audit cluster certificates clusters
  clusterpartitions groups idps interfacegroup kmsconfiguration ldapprovider network views nodes
  packages protectionsources customreporting principals privileges protectionjobs protectionobjects
  protectionpolicies protectionruns remotecluster remoterestore restoretasks roles routes search
  notifications smbfileopens staticroute statistics tenant tenants vaults viewboxes vlan)
trelvane_test_support(trelvane_sdk_testing DIR managementsdk DEPS trelvane_sdk)
trelvane_glob_lib(trelvane_sdk DIRS configuration managementsdk ${TRELVANE_CONTROLLER_DIRS}
  DEPS trelvane_models trelvane_http
  TEST_DEPS trelvane_sdk_testing)
