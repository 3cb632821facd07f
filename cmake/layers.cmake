# The layers of src/, from the top down. Folders of one layer are separated
# by commas. A folder includes and links only the folders of lower layers,
# never one of its own layer nor one above it. A folder of the list that does
# not exist yet has no library; a folder of src/ that is not in the list has
# no place and fails the build. src/CMakeLists.txt makes the libraries from
# this list and check_layers.cmake checks the includes against it.
set(KORVEX_LAYERS
    "shell"
    "schedule,notes,clients"
    "dates,locks"
    "ui"
    "common"
    "changes"
    "dos,console")

# The rank of FOLDER in KORVEX_LAYERS (0 for the lowest layer) in OUT, or -1
# when the folder has no place.
function(korvex_layer_rank folder out)
  list(LENGTH KORVEX_LAYERS count)
  set(rank -1)
  set(index 0)
  foreach(layer IN LISTS KORVEX_LAYERS)
    string(REPLACE "," ";" folders "${layer}")
    if(folder IN_LIST folders)
      math(EXPR rank "${count} - 1 - ${index}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# The rule for a folder, as the check's messages and src/CMakeLists.txt's
# errors quote it.
set(KORVEX_LAYER_RULE "includes point down only: ")
foreach(layer IN LISTS KORVEX_LAYERS)
  string(REPLACE "," ", " layer_text "${layer}")
  if(NOT KORVEX_LAYER_RULE MATCHES ": $")
    string(APPEND KORVEX_LAYER_RULE " -> ")
  endif()
  if(layer MATCHES ",")
    string(APPEND KORVEX_LAYER_RULE "(${layer_text})")
  else()
    string(APPEND KORVEX_LAYER_RULE "${layer_text}")
  endif()
endforeach()
unset(layer_text)
