# Precompiled headers for every C++ target of the tree.
#
# Parsing the standard library, simdjson (with the x86 intrinsics it pulls
# in), abseil, protobuf, gRPC and GoogleTest is most of the compile time of a
# typical file here: ~150000 lines before the file's own code. Each target
# with a few C++ files gets one precompiled header of the libraries it uses,
# directly or through the libraries it links, so new files and new targets
# get it without an edit here.
#
# TRELVANE_PCH defaults to OFF when a compiler launcher (ccache) is set:
# ccache does not cache a compilation that uses a precompiled header unless
# its sloppiness settings allow it, and there the cache is the bigger win.
# The fuzz build (clang 14 with a force-included stand-in for <expected>)
# goes without.

if(CMAKE_CXX_COMPILER_LAUNCHER OR TRELVANE_FUZZ)
  set(trelvane_pch_default OFF)
else()
  set(trelvane_pch_default ON)
endif()
option(TRELVANE_PCH "Precompile the heavy library headers of each target" ${trelvane_pch_default})

# Headers precompiled for a target that uses <library>. The standard library
# goes to every target.
set(TRELVANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <expected> <functional> <map> <memory>
  <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <tuple> <unordered_map>
  <utility> <variant> <vector>)
set(TRELVANE_PCH_simdjson::simdjson <simdjson.h>)
set(TRELVANE_PCH_absl::strings <absl/strings/str_cat.h> <absl/strings/string_view.h>)
set(TRELVANE_PCH_absl::str_format <absl/strings/str_format.h>)
set(TRELVANE_PCH_protobuf::libprotobuf
  <google/protobuf/arena.h> <google/protobuf/generated_message_reflection.h> <google/protobuf/message.h>
  <google/protobuf/repeated_field.h> <google/protobuf/map.h> <google/protobuf/extension_set.h>)
set(TRELVANE_PCH_gRPC::grpc++ <grpcpp/grpcpp.h>)
set(TRELVANE_PCH_GTest::gtest <gtest/gtest.h>)
set(TRELVANE_PCH_GTest::gmock <gmock/gmock.h>)
set(TRELVANE_PCH_Boost::json <boost/json.hpp>)
# A target with fewer C++ files than this compiles the headers once anyway.
set(TRELVANE_PCH_MIN_SOURCES 3)

# Called once, after every target is defined.
function(trelvane_precompile_headers)
  if(NOT TRELVANE_PCH)
    return()
  endif()
  trelvane_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cc|cpp|cxx)$")
    list(LENGTH sources count)
    if(count LESS TRELVANE_PCH_MIN_SOURCES)
      continue()
    endif()
    set(headers ${TRELVANE_PCH_STD})
    trelvane_link_closure(${target} used)
    foreach(lib IN LISTS used)
      if(DEFINED TRELVANE_PCH_${lib})
        list(APPEND headers ${TRELVANE_PCH_${lib}})
      endif()
    endforeach()
    # C files of a target get none: the list is C++.
    list(TRANSFORM headers REPLACE "^<(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
