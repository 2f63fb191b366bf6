# Reads the platform tables: cmake/architectures.tsv (the Linux
# architectures) and cmake/windows.tsv (the Windows builds). A table's
# columns are those its header comment names ("# processor<TAB>..."); a
# field of several values separated by commas is a CMake list.
#
# kestrelmoor3_architecture(PROCESSOR PREFIX [OPTIONAL])
#   sets, in the caller's scope, one variable per column of PROCESSOR's row of
#   architectures.tsv, PREFIX_<COLUMN> with the column's name in upper case
#   (PREFIX_TRIPLE, PREFIX_DEBIAN, ..., PREFIX_LIBC_ROOT), and PREFIX_FOUND.
#   A table without that row stops the configure, unless OPTIONAL, where
#   PREFIX_FOUND is false.
# kestrelmoor3_windows_build(PROCESSOR PREFIX [OPTIONAL])
#   the same from PROCESSOR's row of windows.tsv.
#
# Each build looks its row up once, with a prefix of its own, so a second
# row (the Windows build that a Wine run tests) is read beside it. In a
# project, a change to a table reconfigures the build. Safe to include from
# a toolchain file: it needs no project.

include_guard(GLOBAL)

set(KESTRELMOOR3_ARCHITECTURE_TABLE ${CMAKE_CURRENT_LIST_DIR}/architectures.tsv)
set(KESTRELMOOR3_WINDOWS_TABLE ${CMAKE_CURRENT_LIST_DIR}/windows.tsv)

# Sets PREFIX_* from the row of `table` whose first field is `key`.
function(_kestrelmoor3_table_row table key prefix)
  cmake_parse_arguments(PARSE_ARGV 3 lookup "OPTIONAL" "" "")
  if(CMAKE_PROJECT_NAME AND NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  endif()
  file(STRINGS ${table} lines)
  set(columns)
  foreach(line IN LISTS lines)
    # The last comment line that names columns, tab-separated, is the header.
    if(line MATCHES "^#[ \t]*(processor\t.*)$")
      string(REGEX REPLACE "\t+" ";" columns "${CMAKE_MATCH_1}")
      string(TOUPPER "${columns}" columns)
      continue()
    endif()
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(NOT columns)
      message(FATAL_ERROR "${table}: no header line '# processor<TAB>...' before the first row")
    endif()
    string(REGEX REPLACE "\t+" ";" fields "${line}")
    list(LENGTH fields count)
    list(LENGTH columns expected)
    if(NOT count EQUAL expected)
      message(FATAL_ERROR "${table}: a row needs ${expected} fields: ${line}")
    endif()
    list(GET fields 0 row_key)
    if(NOT row_key STREQUAL key)
      continue()
    endif()
    foreach(column value IN ZIP_LISTS columns fields)
      string(REPLACE "," ";" value "${value}")
      set(${prefix}_${column} "${value}" PARENT_SCOPE)
    endforeach()
    set(${prefix}_FOUND TRUE PARENT_SCOPE)
    return()
  endforeach()
  if(NOT lookup_OPTIONAL)
    message(FATAL_ERROR "'${key}' is not a row of ${table}")
  endif()
  set(${prefix}_FOUND FALSE PARENT_SCOPE)
endfunction()

macro(kestrelmoor3_architecture processor prefix)
  _kestrelmoor3_table_row(${KESTRELMOOR3_ARCHITECTURE_TABLE} "${processor}" ${prefix} ${ARGN})
endmacro()

macro(kestrelmoor3_windows_build processor prefix)
  _kestrelmoor3_table_row(${KESTRELMOOR3_WINDOWS_TABLE} "${processor}" ${prefix} ${ARGN})
endmacro()
