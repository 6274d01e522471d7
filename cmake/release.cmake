# The release linking of the plug-in binary, in one place.
#
# trelvane_plugin_executable(<target> <object library>)
#
# Makes <target> from the objects of <object library> (the entry point) and
# everything that library links. With TRELVANE_STATIC_PROVIDER (the default,
# and so CI's build-ci/ and scripts/release) it is one static, position-
# independent executable: no program interpreter, no shared library, so it
# runs on any Linux kernel whatever the root holds (a scratch container,
# Alpine, an old or new glibc system). Every library comes from its static
# archive: glibc, libstdc++ and libgcc, Debian's gRPC, protobuf, abseil,
# OpenSSL, c-ares, re2 and zlib, and the libcurl and simdjson that
# scripts/bootstrap builds. Nothing of glibc that loads modules at run time
# is reached: names are resolved by c-ares (libcurl), the listener is a unix
# socket, groups are read from /etc/group (tfplugin/server/socket_dir.cc),
# OpenSSL reads no configuration file, and the functions of glibc that would
# load a module are redirected to stand-ins (trelvane/release_shim.c). The
# linker's one warning left, "Using 'getaddrinfo' in statically linked
# applications requires at runtime the shared libraries ...", names the real
# function, which the stand-in asks for numeric addresses only.
#
# The link line is derived from the targets, not written down: each library
# target that the entry point reaches gives its archive, and each imported
# shared library of Debian's packages the archive beside it
# (libfoo.so.N -> libfoo.a), all in one group so that their order does not
# matter. A library without an archive stops the configuration.
#
# Otherwise (TRELVANE_STATIC_PROVIDER=OFF, the sanitizer and fuzz builds) the
# binary is linked like any other executable of the tree.
option(TRELVANE_STATIC_PROVIDER "Link the plug-in binary as one static executable, as it ships" ON)

# <out>: the archives and flags of everything that <target> links, directly
# or through other targets.
function(trelvane_static_link_items target out)
  set(archives)
  set(flags)
  set(deps)
  trelvane_link_closure(${target} items LINK)
  foreach(item IN LISTS items)
    if(TARGET ${item})
      get_target_property(type ${item} TYPE)
      get_target_property(imported ${item} IMPORTED)
      get_target_property(alias ${item} ALIASED_TARGET)
      if(alias OR type STREQUAL "INTERFACE_LIBRARY")
        # An alias comes with the target it names; an interface library
        # brings only its links.
      elseif(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
        list(APPEND archives $<TARGET_FILE:${item}>)
        list(APPEND deps ${item})
      elseif(imported)
        trelvane_imported_location(${item} location)
        if(location)
          trelvane_static_archive(${location} archive)
          list(APPEND archives ${archive})
        endif()
      else()
        message(FATAL_ERROR "${target} links ${item}, a ${type}: the static link takes archives only")
      endif()
    elseif(item MATCHES "^-" OR item MATCHES "^\\$<")
      # Flags, and conditions of other platforms (abseil's), as they stand.
      list(APPEND flags ${item})
    elseif(item MATCHES "^/")
      trelvane_static_archive(${item} archive)
      list(APPEND archives ${archive})
    elseif(item MATCHES "^[A-Za-z0-9_+-]+$")
      list(APPEND flags -l${item})
    else()
      message(FATAL_ERROR "${target} links '${item}', which the static link cannot read")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES archives)
  list(REMOVE_DUPLICATES flags)
  set(${out} -Wl,--start-group ${archives} -Wl,--end-group ${flags} PARENT_SCOPE)
  set(${out}_archives ${archives} PARENT_SCOPE)
  set(${out}_deps ${deps} PARENT_SCOPE)
endfunction()

# <out>: the file of the imported library <target>, for the build type or
# whatever configuration the package imported; empty for one with no file.
function(trelvane_imported_location target out)
  get_target_property(location ${target} IMPORTED_LOCATION)
  if(NOT location)
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    if(configs)
      list(FIND configs ${build_type} at)
      if(at EQUAL -1)
        list(GET configs 0 config)
      else()
        set(config ${build_type})
      endif()
      get_target_property(location ${target} IMPORTED_LOCATION_${config})
    endif()
  endif()
  if(NOT location)
    set(location "")
  endif()
  set(${out} "${location}" PARENT_SCOPE)
endfunction()

# <out>: the static archive for the library file <file> (itself when it is
# one; libfoo.a beside libfoo.so.N otherwise).
function(trelvane_static_archive file out)
  if(file MATCHES "\\.a$")
    set(${out} ${file} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "\\.so(\\.[0-9.]+)?$" ".a" archive_name ${name})
  if(archive_name STREQUAL name OR NOT EXISTS ${dir}/${archive_name})
    message(FATAL_ERROR "The static plug-in binary needs ${dir}/${archive_name}, the archive of ${file}, "
      "which is not installed (-DTRELVANE_STATIC_PROVIDER=OFF links the shared library instead)")
  endif()
  set(${out} ${dir}/${archive_name} PARENT_SCOPE)
endfunction()

# The functions of glibc that would load a module, each linked to its
# stand-in in trelvane/release_shim.c.
set(TRELVANE_SHIM_WRAPPED getaddrinfo gethostbyname getservbyname getservbyport_r dlopen iconv_open)

# trelvane_link_release_shim(<target>): links the stand-ins into <target> in
# place of glibc's functions, for every reference its link resolves. The
# target links OpenSSL's libcrypto itself (as an archive or not).
function(trelvane_link_release_shim target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/trelvane/release_shim.c)
  foreach(fn IN LISTS TRELVANE_SHIM_WRAPPED)
    target_link_options(${target} PRIVATE -Wl,--wrap=${fn})
  endforeach()
endfunction()

function(trelvane_plugin_executable target main_lib)
  add_executable(${target})
  if(NOT TRELVANE_STATIC_PROVIDER OR TRELVANE_SANITIZE OR TRELVANE_FUZZ OR TRELVANE_TSAN)
    target_link_libraries(${target} PRIVATE ${main_lib})
    return()
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${main_lib}>)
  trelvane_link_release_shim(${target})
  trelvane_static_link_items(${main_lib} items)
  target_link_libraries(${target} PRIVATE ${items})
  add_dependencies(${target} ${items_deps})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${items_archives})
  # -static-pie: static, and still loaded at a random address. gc-sections
  #   drops what no entry point reaches. pack-relative-relocs: the ~40000
  #   relative relocations that the start-up code applies take 10 KiB
  #   instead of ~1 MiB.
  target_link_options(${target} PRIVATE -static-pie -Wl,--gc-sections -Wl,-z,pack-relative-relocs)
endfunction()
