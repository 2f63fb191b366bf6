# Sets KESTRELMOOR3_PASSED, KESTRELMOOR3_FAILED, KESTRELMOOR3_SKIPPED and
# KESTRELMOOR3_BROKEN, the exit statuses every check ends with, from their
# one definition, cmake/exit_statuses.env (tests give KESTRELMOOR3_SKIPPED as
# SKIP_RETURN_CODE). Works in a project and in a script (cmake -P).
set(kestrelmoor3_exit_statuses_file ${CMAKE_CURRENT_LIST_DIR}/exit_statuses.env)
file(STRINGS ${kestrelmoor3_exit_statuses_file} kestrelmoor3_exit_status_lines
     REGEX "^KESTRELMOOR3_[A-Z]+=[0-9]+$")
foreach(line IN LISTS kestrelmoor3_exit_status_lines)
  string(REGEX MATCH "^(KESTRELMOOR3_[A-Z]+)=([0-9]+)$" line "${line}")
  set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
foreach(name IN ITEMS PASSED FAILED SKIPPED BROKEN)
  if(NOT DEFINED KESTRELMOOR3_${name})
    message(FATAL_ERROR "${kestrelmoor3_exit_statuses_file} does not define KESTRELMOOR3_${name}")
  endif()
endforeach()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kestrelmoor3_exit_statuses_file})
endif()
