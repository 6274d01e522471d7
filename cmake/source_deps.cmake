# The libraries of cmake/source-deps.txt, which scripts/bootstrap builds from
# Debian's source packages as static archives: imported under the names their
# own CMake packages use (CURL::libcurl, simdjson::simdjson), so every target
# of every build links the same two libraries the release binary carries.
#
# They are looked up in TRELVANE_DEPS_DIR/<multiarch triplet>/, where
# scripts/bootstrap puts them; the default is bootstrap's (the environment's
# TRELVANE_DEPS_DIR, else /var/cache/trelvane-deps as root, else
# ~/.cache/trelvane-deps).
if(DEFINED ENV{TRELVANE_DEPS_DIR} AND NOT "$ENV{TRELVANE_DEPS_DIR}" STREQUAL "")
  set(trelvane_deps_default "$ENV{TRELVANE_DEPS_DIR}")
else()
  execute_process(COMMAND id -u OUTPUT_VARIABLE trelvane_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(trelvane_uid STREQUAL "0")
    set(trelvane_deps_default /var/cache/trelvane-deps)
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(trelvane_deps_default "$ENV{XDG_CACHE_HOME}/trelvane-deps")
  else()
    set(trelvane_deps_default "$ENV{HOME}/.cache/trelvane-deps")
  endif()
endif()
set(TRELVANE_DEPS_DIR "${trelvane_deps_default}" CACHE PATH "Where scripts/bootstrap puts the libraries it builds from source")

if(NOT CMAKE_LIBRARY_ARCHITECTURE)
  message(FATAL_ERROR "The compiler names no multiarch triplet (CMAKE_LIBRARY_ARCHITECTURE): build on Debian")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/source-deps.txt)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/source-deps.txt trelvane_source_deps REGEX "^[a-z]")
foreach(line IN LISTS trelvane_source_deps)
  if(NOT line MATCHES "^([a-z0-9+.-]+) ([^ ]+) ([0-9]+)$")
    message(FATAL_ERROR "cmake/source-deps.txt: cannot read the line '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  set(dir ${TRELVANE_DEPS_DIR}/${CMAKE_LIBRARY_ARCHITECTURE}/${name}-${version}-r${CMAKE_MATCH_3})
  if(NOT EXISTS ${dir}/debian-version)
    set(arch_arg "")
    if(CMAKE_CROSSCOMPILING)
      set(arch_arg " arm64")
    endif()
    message(FATAL_ERROR "${name} ${version} is not built in ${dir}: run scripts/bootstrap${arch_arg}")
  endif()
  # Rebuilt in place by bootstrap when Debian serves a new revision.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/debian-version)
  set(TRELVANE_${name}_DIR ${dir})
endforeach()

find_package(ZLIB REQUIRED)
# c-ares::cares comes with gRPC's package, which looks it up.
if(NOT TARGET c-ares::cares)
  message(FATAL_ERROR "gRPC's package defined no c-ares::cares: find_package(gRPC) first")
endif()

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION ${TRELVANE_curl_DIR}/lib/libcurl.a
  INTERFACE_INCLUDE_DIRECTORIES ${TRELVANE_curl_DIR}/include
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;c-ares::cares;ZLIB::ZLIB;Threads::Threads")

add_library(simdjson::simdjson STATIC IMPORTED)
set_target_properties(simdjson::simdjson PROPERTIES
  IMPORTED_LOCATION ${TRELVANE_simdjson_DIR}/lib/libsimdjson.a
  INTERFACE_INCLUDE_DIRECTORIES ${TRELVANE_simdjson_DIR}/include)
