# The Windows executable's version resource and manifest
# (cmake/VersionInfo.cmake, src/Kestrelmoor3.rc.in), read back by the real
# readers and compared with the project's version and names
# (tests/build_checks.py version-info). Included twice:
# - by a Windows build: the resource compiler reads them
#   (build.version_info), and the program that asks Windows' own version
#   API for them is built (version_info_reader);
# - by the Wine block of a Linux build (tests/WineTests.cmake): that
#   program, built in the Windows build that made the tested executable, reads
#   them under Wine (wine.version_info).
include(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.cmake)
set(version_info_check
    python3 ${CMAKE_CURRENT_LIST_DIR}/build_checks.py version-info --name ${PROJECT_NAME}
    --version ${PROJECT_VERSION} --license ${PROJECT_SOURCE_DIR}/LICENSE
    "--description=en=${KESTRELMOOR3_DESCRIPTION_EN}"
    "--description=ja=${KESTRELMOOR3_DESCRIPTION_JA}")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_test(NAME build.version_info
           COMMAND ${version_info_check} --windres ${CMAKE_RC_COMPILER} $<TARGET_FILE:Kestrelmoor3>)
  add_executable(version_info_reader ${CMAKE_CURRENT_LIST_DIR}/windows/version_info_reader.cpp)
  target_link_libraries(version_info_reader PRIVATE version kestrelmoor3_warnings)
  # Runs under Wine without the compiler's DLLs.
  target_link_options(version_info_reader PRIVATE -static)
  return()
endif()

# The reader is built in the build folder of the Windows preset that making
# the tested executable (the fixture wine_exe) configures: the row's own,
# for its zip or its build, or the one named in its place.
set(windows_preset windows-${KESTRELMOOR3_WINDOWS_PROCESSOR})
if(KESTRELMOOR3_WINDOWS_BUILD_PRESET)
  set(windows_preset ${KESTRELMOOR3_WINDOWS_BUILD_PRESET})
endif()
execute_process(COMMAND python3 -B scripts/builds.py folder ${windows_preset}
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE windows_build
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
cmake_path(ABSOLUTE_PATH windows_build BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
add_test(NAME wine.version_info_reader
         COMMAND ${CMAKE_COMMAND} --build ${windows_build} --target version_info_reader)
set_tests_properties(wine.version_info_reader PROPERTIES FIXTURES_SETUP wine_version_info_reader
                                                         FIXTURES_REQUIRED wine_exe LABELS wine)
add_test(NAME wine.version_info
         COMMAND ${version_info_check} --wine ${wine_build_WINE_LOADER}
                 --reader ${windows_build}/tests/version_info_reader.exe
                 --skip-file ${CMAKE_CURRENT_BINARY_DIR}/wine-emulation-unavailable
                 ${wine_exe})
set_tests_properties(wine.version_info PROPERTIES
                     ENVIRONMENT "${wine_prefix_environment}"
                     FIXTURES_REQUIRED "wine;wine_emulation;wine_version_info_reader"
                     SKIP_RETURN_CODE 77 LABELS wine)
