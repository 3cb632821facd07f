# Checks that every include of SOURCE_DIR (the src/ folder) points down the
# layers of layers.cmake, and fails naming each file, include and rule that
# does not. Run as
#   cmake -DSOURCE_DIR=src [-DSTAMP=file] -P check_layers.cmake
# The build runs it before it compiles a library (the korvex_layers target).
#
# An include is followed the way the compiler looks for it, with SOURCE_DIR
# as the include path: a quoted name first beside the including file, then
# under SOURCE_DIR; an angled name only under SOURCE_DIR. `..` parts are
# resolved first, so "../shell/program.h" and <common/../shell/program.h>
# count as shell's. An include whose first folder (after that resolution) is
# not a folder of SOURCE_DIR is a system or library header and passes.
# A directive the check cannot read (a macro, a name on the next line) fails,
# so that nothing slips past it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(shown_root "${root}" NAME)

# The folders of src/ and of the layers.
file(GLOB children RELATIVE "${root}" "${root}/*")
set(folders)
foreach(child IN LISTS children)
  if(IS_DIRECTORY "${root}/${child}")
    list(APPEND folders "${child}")
  endif()
endforeach()
foreach(layer IN LISTS KORVEX_LAYERS)
  string(REPLACE "," ";" layer_folders "${layer}")
  list(APPEND folders ${layer_folders})
endforeach()
list(REMOVE_DUPLICATES folders)

set(faults)
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

# The folder of RELATIVE (a path under root) in OUT: its first part, or empty
# for a file directly in root or a path outside it.
function(folder_of relative out)
  if(relative MATCHES "^\\.\\./" OR relative MATCHES "^\\.\\.$" OR IS_ABSOLUTE "${relative}")
    set(${out} "" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Where the compiler finds include NAME of FILE (relative to root), relative
# to root (it may begin with ../ when outside).
function(resolve file name angled out)
  get_filename_component(dir "${root}/${file}" DIRECTORY)
  cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE beside)
  cmake_path(ABSOLUTE_PATH name BASE_DIRECTORY "${root}" NORMALIZE OUTPUT_VARIABLE under)
  if(NOT angled AND EXISTS "${beside}" AND NOT IS_DIRECTORY "${beside}")
    set(found "${beside}")
  else()
    set(found "${under}")
  endif()
  file(RELATIVE_PATH relative "${root}" "${found}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*")
list(SORT files)
set(placeless_seen)
foreach(file IN LISTS files)
  if(NOT file MATCHES "\\.(h|hh|hpp|hxx|inc|ipp|inl|c|cc|cpp|cxx)$")
    continue()
  endif()
  folder_of("${file}" from)
  set(shown "${shown_root}/${file}")
  if(from STREQUAL "")
    fault("${shown}: a source directly in ${shown_root}/ has no layer")
    continue()
  endif()
  korvex_layer_rank("${from}" from_rank)
  if(from_rank EQUAL -1 AND NOT from IN_LIST placeless_seen)
    list(APPEND placeless_seen "${from}")
    fault("${shown_root}/${from}/: the folder has no place in the layers")
  endif()

  # Brackets and semicolons would split or join CMake list items; no include
  # name may hold them, so they are replaced before the lines are taken apart.
  file(READ "${root}/${file}" content)
  string(REPLACE "\r" "" content "${content}")
  string(REGEX REPLACE "[][;]" "_" content "${content}")
  string(REGEX MATCHALL "[^\n]*include[^\n]*|[^\n]*import[^\n]*" lines "${content}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#([ \t]|/\\*[^\n]*\\*/)*(include|include_next|import)([^a-zA-Z0-9_]|$)")
      continue()
    endif()
    string(FIND "${content}" "${line}" at)
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks number)
    math(EXPR number "${number} + 1")
    set(where "${shown}:${number}")
    if(NOT line MATCHES "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*(\"([^\"]*)\"|<([^>]*)>)")
      string(STRIP "${line}" text)
      fault("${where}: the layer check cannot read `${text}`: write the name in quotes or angle brackets on the line")
      continue()
    endif()
    if(CMAKE_MATCH_3)
      set(name "${CMAKE_MATCH_3}")
      set(angled FALSE)
      set(written "\"${name}\"")
    else()
      set(name "${CMAKE_MATCH_4}")
      set(angled TRUE)
      set(written "<${name}>")
    endif()
    resolve("${file}" "${name}" ${angled} target)
    folder_of("${target}" to)
    if(to STREQUAL "" OR NOT to IN_LIST folders OR to STREQUAL from)
      continue()
    endif()
    korvex_layer_rank("${to}" to_rank)
    if(to_rank EQUAL -1)
      fault("${where}: #include ${written} names ${to}/, a folder with no place in the layers")
    elseif(from_rank EQUAL -1)
      # The folder itself is reported once above.
    elseif(to_rank EQUAL from_rank)
      fault("${where}: #include ${written} points aside: ${from} and ${to} are one layer and do not include each other")
    elseif(to_rank GREATER from_rank)
      fault("${where}: #include ${written} points up: ${from} is below ${to}")
    endif()
  endforeach()
endforeach()

if(faults)
  # Indented lines are printed as they are, one fault a line.
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layer check: ${count} fault(s):\n  ${text}\n  (${KORVEX_LAYER_RULE})")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
