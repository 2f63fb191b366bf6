# The coverage preset's report (KESTRELMOOR3_COVERAGE): the counts of this
# build and, where the end-to-end tests also run a counted Windows
# executable under Wine (KESTRELMOOR3_WINDOWS_EXE), of that build too, read
# by gcovr after every other test and judged against
# tests/coverage_exclusions.tsv (scripts/coverage.py). The report goes to
# coverage/ in this build folder.
if(NOT KESTRELMOOR3_COVERAGE OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()
endif()
find_program(KESTRELMOOR3_GCOVR gcovr REQUIRED)
set(coverage_script ${PROJECT_SOURCE_DIR}/scripts/coverage.py)
set(counted_builds ${CMAKE_BINARY_DIR})
set(counted_builds_with_gcov ${CMAKE_BINARY_DIR}=gcov)
if(KESTRELMOOR3_WINDOWS_EXE)
  # The Windows executable sits at the top of its build folder.
  get_filename_component(windows_build ${KESTRELMOOR3_WINDOWS_EXE} DIRECTORY)
  find_program(KESTRELMOOR3_MINGW_GCOV x86_64-w64-mingw32-gcov REQUIRED)
  list(APPEND counted_builds ${windows_build})
  list(APPEND counted_builds_with_gcov ${windows_build}=${KESTRELMOOR3_MINGW_GCOV})
endif()

# Each build starts the count afresh: the report tells of one run of the tests.
add_custom_target(coverage_zero ALL COMMAND python3 -B ${coverage_script} zero ${counted_builds}
                  VERBATIM)

add_test(NAME coverage.report
         COMMAND python3 -B ${coverage_script} report --source ${PROJECT_SOURCE_DIR}
                 --exclusions ${CMAKE_CURRENT_SOURCE_DIR}/coverage_exclusions.tsv
                 --output ${CMAKE_BINARY_DIR}/coverage ${counted_builds_with_gcov})
set_tests_properties(coverage.report PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE ${KESTRELMOOR3_SKIPPED})

# After every other test: those registered here, and those GoogleTest's
# discovery adds when the tests run (their lists are set by then).
set(registered_tests)
foreach(directory ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/e2e
                  ${CMAKE_CURRENT_SOURCE_DIR}/divide_check)
  if(EXISTS ${directory}/CMakeLists.txt OR directory STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
    list(APPEND registered_tests ${tests})
  endif()
endforeach()
list(REMOVE_ITEM registered_tests coverage.report)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/coverage_report_order.cmake
     "set_tests_properties(coverage.report PROPERTIES DEPENDS\n"
     "  \"${registered_tests};\${unit_tests_TESTS};\${text_channel_tests_TESTS};"
     "\${banner_tests_TESTS};\${e2e_tests_TESTS};\${e2e_wine_tests}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/coverage_report_order.cmake)
