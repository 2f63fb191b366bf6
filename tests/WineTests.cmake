# The end-to-end tests once more, against a Windows build of the program run
# under Wine: the build of the row of cmake/windows.tsv that
# KESTRELMOOR3_WINDOWS_PROCESSOR names (the row's wine_preset sets it), made
# and run as the row says: its executable from its build preset
# windows-PROCESSOR or unpacked from the zip of its workflow preset
# package-windows-PROCESSOR, started by its Wine loader, against every test
# or the short set. Tests that need Linux itself skip themselves there.
#
# Fixtures, each a test labelled wine:
#   wine.exe           makes the executable (tests/e2e/shipped_exe.sh)
#   wine.emulation     this machine runs the code of the executable's
#                      processor (tests/e2e/emulation_fixture.sh)
#   wine.prefix.start  readies the Wine prefix that every build folder's
#                      Wine tests share (KESTRELMOOR3_WINE_PREFIX_TEMPLATE)
#                      unless it is current, and makes from it the
#                      prefixes inside the build folder that the tests run
#                      in, and
#   wine.prefix.stop   stops their servers
# Each end-to-end test holds one of those prefixes to itself while it runs
# (tests/e2e/harness.cpp): Wine keeps the regional settings in the prefix's
# registry and rewrites them whenever a program starts under another locale,
# so that tests sharing one prefix at the same time would show each other's
# settings. A test that writes the registry itself makes one more of its own
# for the time it runs (tests/e2e/wine_prefix.sh own).
set(KESTRELMOOR3_WINDOWS_PROCESSOR "" CACHE STRING
    "The row of cmake/windows.tsv whose Kestrelmoor3.exe the end-to-end tests run under Wine (empty: none)")
set(KESTRELMOOR3_WINDOWS_EXE "" CACHE FILEPATH
    "A Kestrelmoor3.exe of that row to test in place of the one its presets make (empty: theirs)")
set(KESTRELMOOR3_WINDOWS_BUILD_PRESET "" CACHE STRING
    "A configure and build preset of that row that makes the executable in place of the row's own (empty: the row's)")
set(KESTRELMOOR3_WINE_PREFIX_TEMPLATE ${PROJECT_SOURCE_DIR}/build/wine-prefix-template CACHE PATH
    "The Wine prefix that the Wine tests' prefixes are made from, shared by every build folder: readied once, it takes minutes and 1.3 GB")
set(KESTRELMOOR3_WINE64_LOADER "" CACHE FILEPATH
    "Wine's 64-bit loader, which readies the prefix (empty: wine64 beside the row's loader)")
if(NOT KESTRELMOOR3_WINDOWS_PROCESSOR OR NOT TARGET e2e_tests)
  return()
endif()
# The Windows row, and the Linux row of its processor (its qemu, its Debian
# architecture, its word size), each under a prefix of its own beside the
# build's KESTRELMOOR3_ARCH_*.
kestrelmoor3_windows_build(${KESTRELMOOR3_WINDOWS_PROCESSOR} wine_build)
kestrelmoor3_architecture(${KESTRELMOOR3_WINDOWS_PROCESSOR} wine_arch)
if(NOT wine_build_WINE_EXE MATCHES "^(build|zip)$" OR NOT wine_build_WINE_SET MATCHES "^(all|short)$")
  message(FATAL_ERROR "cmake/windows.tsv, row ${KESTRELMOOR3_WINDOWS_PROCESSOR}: wine_exe must be build or zip "
                      "and wine_set all or short, not ${wine_build_WINE_EXE} and ${wine_build_WINE_SET}")
endif()

# The prefix is a 64-bit one whichever loader runs the program: readied
# natively by wine64, while 32-bit programs run in Wine's 32-bit part.
set(wine_prefix_loader ${KESTRELMOOR3_WINE64_LOADER})
if(NOT wine_prefix_loader)
  get_filename_component(wine_prefix_loader ${wine_build_WINE_LOADER} DIRECTORY)
  set(wine_prefix_loader ${wine_prefix_loader}/wine64)
endif()

set(wine_prefix_environment
    # Inside the build folder, made from the shared one at the start.
    WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix
    # Wine's own diagnostics would land on the program's standard error.
    WINEDEBUG=-all
    # Where qemu-i386 runs 32-bit Wine (scripts/emulation.sh), the guest's
    # address space must end on Wine's 64 KiB allocation granularity:
    # qemu places unhinted mappings downward from that end, and under its
    # default end (0xfffff000) Wine's reservation of the space above
    # 0x7ffe0000 fails and the shared user data page cannot be mapped, so
    # no 32-bit process starts. 3 GiB is what a 32-bit kernel gives. qemu
    # alone reads the variable: native and 64-bit Wine never see it.
    QEMU_RESERVED_VA=0xc0000000
    KESTRELMOOR3_SKIP_FILE=${CMAKE_CURRENT_BINARY_DIR}/wine-emulation-unavailable)

# The executable: one given, or the row's, made into this build folder.
set(wine_exe ${KESTRELMOOR3_WINDOWS_EXE})
if(NOT wine_exe)
  set(wine_exe ${PROJECT_BINARY_DIR}/shipped/Kestrelmoor3.exe)
  if(KESTRELMOOR3_WINDOWS_BUILD_PRESET)
    add_test(NAME wine.exe
             COMMAND e2e/shipped_exe.sh build ${KESTRELMOOR3_WINDOWS_BUILD_PRESET} ${wine_exe}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(wine_build_WINE_EXE STREQUAL "zip")
    add_test(NAME wine.exe
             COMMAND e2e/shipped_exe.sh zip package-windows-${KESTRELMOOR3_WINDOWS_PROCESSOR} ${wine_exe}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    add_test(NAME wine.exe
             COMMAND e2e/shipped_exe.sh build windows-${KESTRELMOOR3_WINDOWS_PROCESSOR} ${wine_exe}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_tests_properties(wine.exe PROPERTIES FIXTURES_SETUP wine_exe LABELS wine TIMEOUT 900)
endif()

# Where the kernel does not run the executable's processor itself (32-bit
# x86 on some x86-64 kernels), qemu does, registered through binfmt_misc.
add_test(NAME wine.emulation
         COMMAND e2e/emulation_fixture.sh ${wine_arch_DEBIAN} ${wine_arch_QEMU}
                 ${CMAKE_CURRENT_BINARY_DIR}/wine-emulation-unavailable
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(wine.emulation PROPERTIES FIXTURES_SETUP wine_emulation
                                               SKIP_RETURN_CODE 77 LABELS wine)

# The prefixes the end-to-end tests run in: as many as the Wine stages run
# tests at once. A test that finds every one held waits for one.
set(wine_test_prefixes ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-1
                       ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix-2)
add_test(NAME wine.prefix.start
         COMMAND e2e/wine_prefix.sh start ${wine_prefix_loader} ${wine_exe}
                 ${KESTRELMOOR3_WINE_PREFIX_TEMPLATE} ${wine_test_prefixes}
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME wine.prefix.stop
         COMMAND e2e/wine_prefix.sh stop ${wine_prefix_loader} ${wine_test_prefixes}
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
# Readying the shared prefix takes a minute or so on a busy machine; four or
# more where its 32-bit part is set up under emulation.
set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 900
                                                  SKIP_RETURN_CODE 77
                                                  FIXTURES_REQUIRED "wine_exe;wine_emulation")
set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(wine.prefix.start wine.prefix.stop PROPERTIES
                     ENVIRONMENT "${wine_prefix_environment}" LABELS wine)

# Tests of the Windows executable itself under Wine go here, beside the
# fixtures above (wine_exe, wine_emulation, wine) and with
# wine_prefix_environment, each from a file of its own included by one line.
include(${CMAKE_CURRENT_LIST_DIR}/VersionInfoChecks.cmake)

# The end-to-end tests, discovered from the harness once more.
set(wine_discovery_options)
set(wine_short_run_environment)
if(wine_build_WINE_SET STREQUAL "short")
  # Together they show every behaviour once: the usage line; the result
  # file's bytes and its 128-byte blocks; a limit with leading blanks
  # (quoted) and a sign, giving an empty result; a command line as typed
  # (a"b c"d) with a hexadecimal limit; the failure report in the C locale
  # and in code page 932; the banners in Wine's settings for en_US and
  # ja_JP; the start banner on a console during a long search; exit
  # statuses 0 and 1. The case tables run their cases marked for the short
  # run.
  string(JOIN ":" wine_short_run_tests
         CommandLineTest.WithoutArgumentsPrintsTheUsageLineAndCreatesNothing
         CommandLineTest.LimitTextsAsTheyArriveFromTheCommandLine
         CommandLineTest.WindowsCommandLineAsTyped
         HandOverTest.ResultFileGoesOutInFullBlocksAndTheRestAtClose
         FailureTest.ReportIsWrittenInTheLocalesCharacterSet
         BannerTest.InstalledKindsOfLocale
         BannerTest.ConsoleShowsTheStartBannerAtOnce)
  set(wine_discovery_options TEST_FILTER ${wine_short_run_tests})
  set(wine_short_run_environment KESTRELMOOR3_SHORT_RUN=1)
endif()
gtest_discover_tests(e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX wine.
                     TEST_LIST e2e_wine_TESTS ${wine_discovery_options})
string(JOIN ":" wine_test_prefixes_joined ${wine_test_prefixes})
set(wine_run_environment
    ${wine_short_run_environment}
    ${wine_prefix_environment}
    KESTRELMOOR3_EXE=${wine_exe}
    KESTRELMOOR3_LAUNCHER=${wine_build_WINE_LOADER}
    KESTRELMOOR3_WINE_PREFIXES=${wine_test_prefixes_joined}
    KESTRELMOOR3_WINE_PREFIX_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine_prefix.sh
    KESTRELMOOR3_WINE_PREFIX_LOADER=${wine_prefix_loader}
    # Under a frozen clock: Wine's timed waits run on the monotonic clock
    # and would never end, and shifted file times would make Wine take its
    # prefix for outdated and rebuild it. The program reads neither.
    FAKETIME_DONT_FAKE_MONOTONIC=1
    NO_FAKE_STAT=1)
# 32-bit Wine is built with 64-bit time, whose clock calls libfaketime does
# not replace: the bridge of the 32-bit Linux build, compiled by the C
# compiler of the processor's Linux row, hands them on to it.
if(wine_arch_WORD_BITS EQUAL 32)
  set(time64_adapter ${CMAKE_CURRENT_BINARY_DIR}/time64_clock.so)
  add_custom_command(
    OUTPUT ${time64_adapter}
    COMMAND ${wine_arch_TRIPLE}-gcc -x c++ -std=c++20 -shared -fPIC -O2 -Wall -Wextra
            -Werror -o ${time64_adapter} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/time64_clock.cpp
    DEPENDS e2e/time64_clock.cpp
    COMMENT "Building the libfaketime bridge for 64-bit time"
    VERBATIM)
  add_custom_target(time64_clock_for_wine DEPENDS ${time64_adapter})
  add_dependencies(e2e_tests time64_clock_for_wine)
  list(APPEND wine_run_environment KESTRELMOOR3_FAKETIME_PRELOAD=${time64_adapter})
endif()
# The discovered tests exist only when the tests run; their properties are
# set there, after the discovery.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/e2e_wine_properties.cmake
     "set_tests_properties(\${e2e_wine_TESTS} PROPERTIES\n"
     "  ENVIRONMENT \"${wine_run_environment}\" FIXTURES_REQUIRED \"wine;wine_emulation\" LABELS wine)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/e2e_wine_properties.cmake)
