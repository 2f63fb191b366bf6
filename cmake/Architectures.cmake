# Reads cmake/architectures.tsv, the one table of the Linux architectures.
#
# kestrelmoor3_architecture(PROCESSOR) sets, in the caller's scope, one
# variable per column of PROCESSOR's row, KESTRELMOOR3_ARCH_<COLUMN> with the
# column's name in upper case (KESTRELMOOR3_ARCH_TRIPLE,
# KESTRELMOOR3_ARCH_DEBIAN, ..., KESTRELMOOR3_ARCH_LIBC_ROOT); DIVIDES, CALLS
# and JUMPS are CMake lists. KESTRELMOOR3_ARCH_FOUND is false when the table has
# no such row.
#
# kestrelmoor3_architectures(VARIABLE) sets VARIABLE to the list of the
# table's processors, in the table's order.
#
# Safe to include from a toolchain file: it needs no project.

include_guard(GLOBAL)

set(KESTRELMOOR3_ARCHITECTURE_TABLE ${CMAKE_CURRENT_LIST_DIR}/architectures.tsv)
set(KESTRELMOOR3_ARCHITECTURE_COLUMNS
    PROCESSOR TRIPLE DEBIAN MULTIARCH QEMU BYTE_ORDER WORD_BITS ELF_MACHINE DIVIDES CALLS JUMPS ROUTINE DIVIDE_ARCH
    LIBC_ROOT)

# The table's rows, each a CMake list of its fields.
function(_kestrelmoor3_architecture_rows variable)
  file(STRINGS ${KESTRELMOOR3_ARCHITECTURE_TABLE} lines REGEX "^[^#]")
  set(rows)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "\t+" ";" fields "${line}")
    list(LENGTH fields count)
    list(LENGTH KESTRELMOOR3_ARCHITECTURE_COLUMNS expected)
    if(NOT count EQUAL expected)
      message(FATAL_ERROR "${KESTRELMOOR3_ARCHITECTURE_TABLE}: a row needs ${expected} fields: ${line}")
    endif()
    # One row is one element of the result: its fields joined by "|".
    string(REPLACE ";" "|" row "${fields}")
    list(APPEND rows "${row}")
  endforeach()
  set(${variable} "${rows}" PARENT_SCOPE)
endfunction()

function(kestrelmoor3_architectures variable)
  _kestrelmoor3_architecture_rows(rows)
  set(processors)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 processor)
    list(APPEND processors ${processor})
  endforeach()
  set(${variable} "${processors}" PARENT_SCOPE)
endfunction()

function(kestrelmoor3_architecture processor)
  _kestrelmoor3_architecture_rows(rows)
  set(KESTRELMOOR3_ARCH_FOUND FALSE PARENT_SCOPE)
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 key)
    if(NOT key STREQUAL processor)
      continue()
    endif()
    set(index 0)
    foreach(column IN LISTS KESTRELMOOR3_ARCHITECTURE_COLUMNS)
      list(GET fields ${index} value)
      if(column MATCHES "^(DIVIDES|CALLS|JUMPS)$")
        string(REPLACE "," ";" value "${value}")
      endif()
      set(KESTRELMOOR3_ARCH_${column} "${value}" PARENT_SCOPE)
      math(EXPR index "${index} + 1")
    endforeach()
    set(KESTRELMOOR3_ARCH_FOUND TRUE PARENT_SCOPE)
    return()
  endforeach()
endfunction()
