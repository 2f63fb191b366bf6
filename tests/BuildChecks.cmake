# Checks of the built executable that no run of it shows, for every build:
# the search divides with the processor's own instruction; a Linux
# executable is hardened as hardening-check reads it; a Windows executable
# is a console program that needs no DLL beyond Windows' own, with ASLR and
# DEP; a 32-bit Linux executable uses the C library's 64-bit time and
# offsets only.
# Needs KESTRELMOOR3_ARCH_* of the build's processor (cmake/Architectures.cmake).
#
# Not in a counted build (the coverage presets): compiled without the
# optimiser and never shipped, it calls functions in the search loop and has
# no FORTIFY. The optimised builds of the same compilers carry the checks:
# the test preset's natively, windows-PROCESSOR's for Windows.
if(KESTRELMOOR3_COVERAGE)
  return()
endif()
set(build_checks python3 ${CMAKE_CURRENT_SOURCE_DIR}/build_checks.py)

add_test(NAME build.divide
         COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/divide_check.py
                 --processor ${CMAKE_SYSTEM_PROCESSOR} --objdump ${CMAKE_OBJDUMP}
                 $<TARGET_FILE:Kestrelmoor3>)

# A Debug build (the sanitizers' presets) has no FORTIFY, which needs the
# optimiser: it is for finding faults, not for shipping.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(start_file)
  if(KESTRELMOOR3_START_FILE)
    set(start_file --start-file ${KESTRELMOOR3_START_FILE})
  endif()
  add_test(NAME build.hardening
           COMMAND ${build_checks} hardening --hardening-check hardening-check
                   --objdump ${CMAKE_OBJDUMP} ${start_file} $<TARGET_FILE:Kestrelmoor3>)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_test(NAME build.windows_exe
           COMMAND ${build_checks} windows-exe --objdump ${CMAKE_OBJDUMP}
                   --word-bits ${KESTRELMOOR3_ARCH_WORD_BITS} $<TARGET_FILE:Kestrelmoor3>)
elseif(KESTRELMOOR3_ARCH_WORD_BITS EQUAL 32)
  add_test(NAME build.time64 COMMAND ${build_checks} time64 --objdump ${CMAKE_OBJDUMP}
                                     $<TARGET_FILE:Kestrelmoor3>)
endif()

# The checks' own reading of objdump's and dpkg-deb's output, once.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME build.checks_selftest
           COMMAND python3 -B -m unittest -q build_checks_test
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endif()
