# The coverage preset's report (KESTRELMOOR3_COVERAGE): the counts of this
# build and, where the end-to-end tests also run a counted Windows
# executable under Wine (KESTRELMOOR3_WINDOWS_BUILD_PRESET), of that build too, read
# by gcovr after every other test has run, and judged against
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

# The report, a test of its own run after all the others: the coverage
# workflow's last step is a second ctest run, of the test preset
# coverage-report, which runs this test alone (the coverage test preset
# leaves it out). It skips (77) where a build holds no counts.
add_test(NAME coverage.report
         COMMAND python3 -B ${coverage_script} report --source ${PROJECT_SOURCE_DIR}
                 --exclusions ${CMAKE_CURRENT_SOURCE_DIR}/coverage_exclusions.tsv
                 --output ${CMAKE_BINARY_DIR}/coverage ${counted_builds_with_gcov})
set_tests_properties(coverage.report PROPERTIES LABELS coverage-report TIMEOUT 600 SKIP_RETURN_CODE 77)
