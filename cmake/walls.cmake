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
# it looks at any root, and "../" climbs from one root into another;
# scripts/check-includes (a test of the build) refuses both, so every
# include goes through a root. Configuring refuses the include directories
# that would go around the roots: one in the source tree, another target's
# root, or -I and its kin in compile options.
#
# Layers. Each target of the tree belongs to a layer (TRELVANE_LAYER, set on
# the target or, for whole folders of tests, on the folder). The arrows that
# say which layer may link which are written once, in docs/architecture.md;
# trelvane_check_layers() reads them there and refuses every link that no
# arrow allows, naming both targets, whatever the keyword of the link.
#
# Before it looks at the tree, trelvane_check_layers() configures the
# project in cmake/walls_test/, where each kind of breach it claims to
# refuse is planted once beside links and roots it must let pass, and stops
# when it misses one or refuses one of those.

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

# trelvane_read_arrows(<doc>)
#
# Reads the arrows of <doc>: lines "    a <- b <- c", each "<-" one arrow (b
# may link a); the upper end of an arrow may link all that its lower end
# may. Sets TRELVANE_LAYERS and, per layer, TRELVANE_BELOW_<layer>.
function(trelvane_read_arrows doc)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${doc})
  file(STRINGS ${doc} lines REGEX "^    [a-z.]+( <- [a-z.]+)+$")
  if(NOT lines)
    message(FATAL_ERROR "${doc} holds no arrows (lines \"    a <- b\")")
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

# <out>: the breaches of the include roots by <target>'s own include
# directories (those it passes on included) and compile options.
function(trelvane_include_breaches target out)
  set(breaches)
  set(roots ${CMAKE_BINARY_DIR}/include)
  set(own_root ${roots}/${target})
  trelvane_target_union(${target} dirs INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS dirs)
    # A directory inside a generator expression: its last argument.
    if(dir MATCHES "^\\$<INSTALL_INTERFACE:")
      continue()
    endif()
    string(REGEX REPLACE "^(\\$<[^>]*:)+([^<>]*)>+$" "\\2" path "${dir}")
    cmake_path(SET path NORMALIZE "${path}")
    string(REGEX REPLACE "/$" "" path "${path}")
    if(path STREQUAL own_root)
      continue()
    endif()
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_binary)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_source)
    cmake_path(IS_PREFIX roots "${path}" NORMALIZE in_roots)
    if(in_roots)
      file(RELATIVE_PATH other ${roots} ${path})
      string(REGEX REPLACE "/.*" "" other "${other}")
      if(other)
        list(APPEND breaches "${target} takes the include root of ${other} (${path}) as its own: \
link ${other} to reach its headers")
      else()
        list(APPEND breaches "${target} takes ${path}, which holds every include root, as an include directory")
      endif()
    elseif(in_source AND NOT in_binary)
      list(APPEND breaches "${target} takes ${path}, a folder of the source tree, as an include directory: \
give the headers an include root (trelvane_expose_headers) and link their target")
    endif()
  endforeach()
  trelvane_target_union(${target} options COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
  foreach(item IN LISTS options)
    if(item MATCHES "^-(I|isystem|iquote|idirafter)")
      list(APPEND breaches "${target} passes ${item} as a compile option: \
include directories go through target_include_directories, where the walls see them")
    endif()
  endforeach()
  set(${out} ${breaches} PARENT_SCOPE)
endfunction()

# trelvane_wall_breaches(<out> <target>...)
#
# <out>: one line per breach of the walls by each <target>: a target of no
# layer or of one no arrow names, a link (of any keyword) to a target of a
# layer no arrow lets it stand on, and include directories that go around
# the include roots. Needs trelvane_read_arrows() first.
function(trelvane_wall_breaches out)
  set(breaches)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    trelvane_include_breaches(${target} found)
    list(APPEND breaches ${found})
    trelvane_layer_of(${target} layer)
    if(NOT layer)
      list(APPEND breaches "${target} belongs to no layer: give it one with trelvane_layer() (cmake/walls.cmake)")
      continue()
    endif()
    if(NOT layer IN_LIST TRELVANE_LAYERS)
      list(APPEND breaches "${target} belongs to the layer ${layer}, which no arrow of docs/architecture.md names")
      continue()
    endif()
    trelvane_direct_links(${target} links)
    foreach(item IN LISTS links)
      if(NOT TARGET "${item}")
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      trelvane_layer_of(${item} lower)
      if(NOT lower STREQUAL layer AND NOT lower IN_LIST TRELVANE_BELOW_${layer})
        list(APPEND breaches "${target} (${layer}) links ${item} (${lower}), \
but docs/architecture.md has no arrow that lets ${layer} stand on ${lower}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${breaches} PARENT_SCOPE)
endfunction()

# trelvane_check_layers([ARROWS <doc>] [NO_SELF_TEST])
#
# Called once, after every target is defined: fails the configuration with
# every breach of the walls by the targets of the tree, the arrows read from
# <doc> (docs/architecture.md by default). First it proves itself on the
# planted breaches of cmake/walls_test/ (NO_SELF_TEST: that project's own
# call).
function(trelvane_check_layers)
  cmake_parse_arguments(ARG "NO_SELF_TEST" "ARROWS" "" ${ARGN})
  if(NOT ARG_ARROWS)
    set(ARG_ARROWS ${CMAKE_SOURCE_DIR}/docs/architecture.md)
  endif()
  if(NOT ARG_NO_SELF_TEST)
    trelvane_walls_self_test()
  endif()
  trelvane_read_arrows(${ARG_ARROWS})
  trelvane_targets_below(${CMAKE_SOURCE_DIR} targets)
  trelvane_wall_breaches(breaches ${targets})
  if(breaches)
    list(JOIN breaches "\n" text)
    message(FATAL_ERROR "${text}")
  endif()
endfunction()

set(TRELVANE_WALLS_DIR ${CMAKE_CURRENT_LIST_DIR})

# Configures cmake/walls_test/ and fails unless it stops with exactly the
# breaches it plants (its file walls_test/expected.txt, one a line).
function(trelvane_walls_self_test)
  set(src ${TRELVANE_WALLS_DIR}/walls_test)
  set(bin ${CMAKE_BINARY_DIR}/walls_test)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${src}/CMakeLists.txt ${src}/expected.txt ${TRELVANE_WALLS_DIR}/walls.cmake ${TRELVANE_WALLS_DIR}/targets.cmake)
  file(REMOVE_RECURSE ${bin})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${src} -B ${bin} -G "${CMAKE_GENERATOR}" -Wno-dev
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps long messages; compare the words alone.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${output}")
  file(STRINGS ${src}/expected.txt expected REGEX "^[^#]")
  set(missed)
  foreach(line IN LISTS expected)
    string(REPLACE "@BIN@" "${bin}" line "${line}")
    string(REPLACE "@SRC@" "${src}" line "${line}")
    string(FIND "${said}" "${line}" at)
    if(at EQUAL -1)
      list(APPEND missed "  missed: ${line}")
    endif()
  endforeach()
  string(REGEX MATCHALL "allowed_[a-z_]+" wrongly "${said}")
  foreach(name IN LISTS wrongly)
    list(APPEND missed "  refused wrongly: ${name}")
  endforeach()
  if(rc EQUAL 0)
    list(APPEND missed "  the configuration of the planted breaches succeeded")
  endif()
  if(missed)
    list(JOIN missed "\n" text)
    message(FATAL_ERROR "The walls' self-test (cmake/walls_test/) failed:\n${text}\nIt said:\n${output}")
  endif()
endfunction()
