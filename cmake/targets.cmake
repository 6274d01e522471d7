# The targets of the tree and the link graph between them, read in one
# place for the three users of the graph: the walls (which layer a target
# links), the precompiled headers (which libraries a target compiles
# against) and the static link of the plug-in binary (which archives it
# takes).

# trelvane_targets_below(<dir> <out>)
#
# <out>: every target defined in <dir> and the folders below it.
function(trelvane_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    trelvane_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# trelvane_target_union(<target> <out> <property>...)
#
# <out>: the entries of every <property> of <target>, each once.
function(trelvane_target_union target out)
  set(all)
  foreach(property IN LISTS ARGN)
    get_target_property(items ${target} ${property})
    if(items)
      list(APPEND all ${items})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# trelvane_direct_links(<target> <out>)
#
# <out>: what <target> links itself, whatever the keyword, each entry once:
# its own link libraries (PRIVATE and PUBLIC, and all of an executable's)
# and the interface it passes on (PUBLIC and INTERFACE; an interface
# library has nothing else). A static library's PRIVATE links stand in the
# first as they are, in the second as $<LINK_ONLY:...>; the markers CMake
# puts around the entries of a target_link_libraries() called from another
# folder stand as entries of their own. Neither names a target.
function(trelvane_direct_links target out)
  trelvane_target_union(${target} links LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# trelvane_link_closure(<target> <out> [LINK])
#
# <out>: everything <target> reaches through its link libraries, nearest
# first, each once, an alias followed by the target it names: from its own
# link libraries on, through each reached target's interface. Entries that
# are not targets (flags, files, plain library names) are listed as they
# stand.
#
# Without LINK the walk follows what reaches a compilation: link-only entries
# carry no usage requirements and are passed over. With LINK it follows what
# reaches the link line: link-only entries too, so that a static library's
# private links come with it.
function(trelvane_link_closure target out)
  cmake_parse_arguments(ARG "LINK" "" "" ${ARGN})
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      if(NOT ARG_LINK)
        continue()
      endif()
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item MATCHES "^::@" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(alias ${item} ALIASED_TARGET)
    if(alias)
      # Listed under both names: callers look targets up by either.
      if(alias IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${alias})
      set(item ${alias})
    endif()
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
