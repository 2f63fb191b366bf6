# The coverage preset's report (KESTRELMOOR3_COVERAGE): the counts of this
# build and, where the end-to-end tests also run a counted Windows
# executable under Wine (KESTRELMOOR3_WINDOWS_BUILD_PRESET), of that build too, read
# by gcovr after every other test and judged against
# tests/coverage_exclusions.tsv (scripts/gcov_report.py). The report goes to
# coverage/ in this build folder.
if(NOT KESTRELMOOR3_COVERAGE OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()
endif()
find_program(KESTRELMOOR3_GCOVR gcovr REQUIRED)
set(coverage_script ${PROJECT_SOURCE_DIR}/scripts/gcov_report.py)
set(counted_builds ${CMAKE_BINARY_DIR})
set(counted_builds_with_gcov ${CMAKE_BINARY_DIR}=gcov)
if(KESTRELMOOR3_WINDOWS_BUILD_PRESET)
  # The counted Windows build that tests/WineTests.cmake runs under Wine.
  execute_process(COMMAND python3 -B scripts/builds.py folder ${KESTRELMOOR3_WINDOWS_BUILD_PRESET}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE windows_build
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  cmake_path(ABSOLUTE_PATH windows_build BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  find_program(KESTRELMOOR3_MINGW_GCOV x86_64-w64-mingw32-gcov REQUIRED)
  list(APPEND counted_builds ${windows_build})
  list(APPEND counted_builds_with_gcov ${windows_build}=${KESTRELMOOR3_MINGW_GCOV})
endif()

# Each build starts the count afresh: the report tells of one run of the tests.
add_custom_target(coverage_zero ALL COMMAND python3 -B ${coverage_script} zero ${counted_builds}
                  VERBATIM)

# Registered in a file that ctest reads when the tests run, after
# GoogleTest's discovery has set the lists of the tests it found: there the
# report can be ordered after every other test (a test's properties set
# before its add_test would be lost, and CTestTestfile.cmake reads such files
# before the add_test lines of this folder). It waits for every test
# registered with add_test in this folder and those below it, and for every
# list of discovered tests (GoogleTest's TEST_LIST, whose names end in
# _TESTS), so that a new test or test program needs nothing here.
function(_kestrelmoor3_tests_below directory out)
  get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _kestrelmoor3_tests_below(${subdirectory} below)
    list(APPEND tests ${below})
  endforeach()
  set(${out} ${tests} PARENT_SCOPE)
endfunction()
_kestrelmoor3_tests_below(${CMAKE_CURRENT_SOURCE_DIR} registered_tests)
set(report_command python3 -B ${coverage_script} report --source ${PROJECT_SOURCE_DIR}
    --exclusions ${CMAKE_CURRENT_SOURCE_DIR}/coverage_exclusions.tsv
    --output ${CMAKE_BINARY_DIR}/coverage ${counted_builds_with_gcov})
list(JOIN report_command "\" \"" quoted_command)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/coverage_report.cmake
     "set(coverage_report_waits_for \"${registered_tests}\")\n"
     "get_cmake_property(coverage_report_variables VARIABLES)\n"
     "foreach(variable IN LISTS coverage_report_variables)\n"
     "  if(variable MATCHES \"_TESTS$\")\n"
     "    list(APPEND coverage_report_waits_for \${\${variable}})\n"
     "  endif()\n"
     "endforeach()\n"
     "add_test(coverage.report \"${quoted_command}\")\n"
     "set_tests_properties(coverage.report PROPERTIES TIMEOUT 600\n"
     "  SKIP_RETURN_CODE ${KESTRELMOOR3_SKIPPED} WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"\n"
     "  DEPENDS \"\${coverage_report_waits_for}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/coverage_report.cmake)
