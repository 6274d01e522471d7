# The walls between the layers of the tree, built into the build.
#
# Include roots. A library's headers are reached through an include root of
# its own that holds nothing else: build/include/<target>/, where each header
# of the library's folders stands as a link under the path it is included by
# ("tfplugin/value.h", "models/cluster.h"). A target sees the roots of what it
# links and no others, so a file that includes a header of a layer its
# target does not link fails to compile ("No such file or directory"). The
# folders themselves cannot serve as roots: "tfplugin/x.h" would need the
# repository root, which holds every layer, and a folder's testkit/ would
# come with it. The links are remade at each configure, and a new or removed
# header makes the build configure again (CONFIGURE_DEPENDS).
#
# The compiler still finds a quoted include beside the including file before
# it looks at any root; scripts/check-includes refuses such includes (and
# "../"), so every include goes through a root.
#
# Layers. Each target of the tree belongs to a layer (TRELVANE_LAYER, set on
# the target or, for whole folders of tests, on the folder). The arrows that
# say which layer may link which are written once, in docs/architecture.md;
# trelvane_check_layers() reads them there and refuses a link that no arrow
# allows, naming both targets.

define_property(TARGET PROPERTY TRELVANE_LAYER
  BRIEF_DOCS "The layer of the tree a target belongs to"
  FULL_DOCS "See cmake/walls.cmake; the allowed arrows are in docs/architecture.md.")
define_property(DIRECTORY PROPERTY TRELVANE_LAYER INHERITED
  BRIEF_DOCS "The layer of the targets of a folder that set none"
  FULL_DOCS "See cmake/walls.cmake.")

# trelvane_layer(<layer> <target>...)
function(trelvane_layer layer)
  set_property(TARGET ${ARGN} PROPERTY TRELVANE_LAYER ${layer})
endfunction()

# trelvane_expose_headers(<target> [BASE <dir>] DIRS <dir>...)
#
# Gives <target> the include root that holds the headers (*.h, *.def) of each
# <dir>, relative to BASE (the repository root by default) and included by
# that path. Those that link <target> get the root with it.
function(trelvane_expose_headers target)
  cmake_parse_arguments(ARG "" "BASE" "DIRS" ${ARGN})
  if(NOT ARG_BASE)
    set(ARG_BASE ${CMAKE_SOURCE_DIR})
  endif()
  get_filename_component(base ${ARG_BASE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB headers CONFIGURE_DEPENDS ${base}/${dir}/*.h ${base}/${dir}/*.def)
    file(MAKE_DIRECTORY ${root}/${dir})
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${dir}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Reads the arrows of docs/architecture.md: lines "    a <- b <- c", each
# "<-" one arrow (b may link a); the upper end of an arrow may link all that
# its lower end may. Sets TRELVANE_LAYERS and, per layer, TRELVANE_BELOW_<layer>.
function(trelvane_read_arrows)
  set(doc ${CMAKE_SOURCE_DIR}/docs/architecture.md)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${doc})
  file(STRINGS ${doc} lines REGEX "^    [a-z.]+( <- [a-z.]+)+$")
  if(NOT lines)
    message(FATAL_ERROR "docs/architecture.md holds no arrows (lines \"    a <- b\")")
  endif()
  set(layers)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REPLACE " <- " ";" chain "${line}")
    set(lower)
    foreach(layer IN LISTS chain)
      list(APPEND layers ${layer})
      if(lower)
        list(APPEND below_${layer} ${lower})
      endif()
      set(lower ${layer})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  # The closure: repeat until no layer gains one.
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(layer IN LISTS layers)
      set(all ${below_${layer}})
      foreach(lower IN LISTS below_${layer})
        list(APPEND all ${below_${lower}})
      endforeach()
      list(REMOVE_DUPLICATES all)
      list(LENGTH all now)
      list(LENGTH below_${layer} before)
      if(NOT now EQUAL before)
        set(below_${layer} ${all})
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
  set(TRELVANE_LAYERS ${layers} PARENT_SCOPE)
  foreach(layer IN LISTS layers)
    set(TRELVANE_BELOW_${layer} ${below_${layer}} PARENT_SCOPE)
  endforeach()
endfunction()

# <out>: the layer of <target>: its own, else its folder's.
function(trelvane_layer_of target out)
  get_target_property(layer ${target} TRELVANE_LAYER)
  if(NOT layer)
    get_target_property(dir ${target} SOURCE_DIR)
    get_property(layer DIRECTORY ${dir} PROPERTY TRELVANE_LAYER)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Called once, after every target is defined.
function(trelvane_check_layers)
  trelvane_read_arrows()
  trelvane_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    trelvane_layer_of(${target} layer)
    if(NOT layer)
      message(FATAL_ERROR "${target} belongs to no layer: give it one with trelvane_layer() (cmake/walls.cmake)")
    endif()
    if(NOT layer IN_LIST TRELVANE_LAYERS)
      message(FATAL_ERROR "${target} belongs to the layer ${layer}, which no arrow of docs/architecture.md names")
    endif()
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(items)
        list(APPEND links ${items})
      endif()
    endforeach()
    foreach(item IN LISTS links)
      if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
        set(item ${CMAKE_MATCH_1})
      endif()
      if(NOT TARGET "${item}")
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      trelvane_layer_of(${item} lower)
      if(NOT lower STREQUAL layer AND NOT lower IN_LIST TRELVANE_BELOW_${layer})
        message(FATAL_ERROR "${target} (${layer}) links ${item} (${lower}), "
          "but docs/architecture.md has no arrow that lets ${layer} stand on ${lower}")
      endif()
    endforeach()
  endforeach()
endfunction()
