# What the Windows executable says of itself in its version resource, each
# from where the project states it: the version and the name from
# project(), the two descriptions from beside project() (CMakeLists.txt),
# the copyright from the licence's copyright line. The Windows build puts
# them into the executable (src/Kestrelmoor3.rc.in); the tests that read
# them back compare with them.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KESTRELMOOR3_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT KESTRELMOOR3_COPYRIGHT)
  message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE has no line that starts with \"Copyright \"")
endif()
set(KESTRELMOOR3_DESCRIPTION_EN "${PROJECT_DESCRIPTION}")

# The four numbers of FILEVERSION and PRODUCTVERSION, the missing ones 0.
set(KESTRELMOOR3_VERSION_COMMAS "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND KESTRELMOOR3_VERSION_COMMAS ${number})
endforeach()
list(JOIN KESTRELMOOR3_VERSION_COMMAS "," KESTRELMOOR3_VERSION_COMMAS)
