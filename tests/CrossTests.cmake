# A cross build's proof beyond its unit tests (which run under the toolchain
# file's CMAKE_CROSSCOMPILING_EMULATOR): the end-to-end tests run its
# executable as a user runs it, through binfmt_misc, and its .deb is built
# and looked into (PackageChecks.cmake, with the fixtures below). Everything about the architecture comes from its row of
# cmake/architectures.tsv (KESTRELMOOR3_ARCH_*).
#
# Fixtures ready what the runs need, so that `ctest` alone proves the build:
#   cross.root       the C library and libfaketime that its programs run
#                    with (cmake/CrossLibraryRoot.cmake), made from what the
#                    install stage fetched
#   cross.emulation  the kernel runs its programs (scripts/emulation.sh);
#                    skipped, with the reason, where it cannot
# The harness is a program of this machine: built here, with this machine's
# compiler, as a project of its own (tests/e2e/CMakeLists.txt).

set(KESTRELMOOR3_HOST_CXX g++ CACHE STRING
    "This machine's C++ compiler, for the end-to-end harness of a cross build")
set(KESTRELMOOR3_EMULATED_CPUS "" CACHE STRING
    "The CPU models (QEMU_CPU) to run the end-to-end tests under, each once (empty: qemu's default)")
include(${PROJECT_SOURCE_DIR}/cmake/CrossLibraryRoot.cmake)

# The harness, for this machine.
include(ExternalProject)
get_target_property(warning_options kestrelmoor3_warnings INTERFACE_COMPILE_OPTIONS)
string(REPLACE ";" "|" warning_options "${warning_options}")
set(host_folder ${CMAKE_CURRENT_BINARY_DIR}/e2e-host)
ExternalProject_Add(e2e_host
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/e2e
  BINARY_DIR ${host_folder}
  LIST_SEPARATOR |
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KESTRELMOOR3_HOST_CXX}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DKESTRELMOOR3_WARNING_OPTIONS=${warning_options}
             -DKESTRELMOOR3_ARCH_MULTIARCH=${KESTRELMOOR3_ARCH_MULTIARCH}
             -DKESTRELMOOR3_ARCH_BYTE_ORDER=${KESTRELMOOR3_ARCH_BYTE_ORDER}
             -DKESTRELMOOR3_ARCH_WORD_BITS=${KESTRELMOOR3_ARCH_WORD_BITS}
             -DKESTRELMOOR3_PROGRAM_FOREIGN=ON
             -DKESTRELMOOR3_DEFAULT_EXE=$<TARGET_FILE:Kestrelmoor3>
  # The harness's own build decides what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${host_folder}/e2e_tests)
add_executable(e2e_host_tests IMPORTED)
set_target_properties(e2e_host_tests PROPERTIES IMPORTED_LOCATION ${host_folder}/e2e_tests
                                                CROSSCOMPILING_EMULATOR "")

add_test(NAME cross.root COMMAND ${KESTRELMOOR3_LIBRARY_ROOT_COMMAND})
# Where emulation cannot be had, the runs skip themselves while this file
# holds the reason.
set(emulation_skip_file ${CMAKE_CURRENT_BINARY_DIR}/emulation-unavailable)
add_test(NAME cross.emulation
         COMMAND e2e/emulation_fixture.sh ${KESTRELMOOR3_ARCH_DEBIAN} ${KESTRELMOOR3_ARCH_QEMU}
                 ${emulation_skip_file}
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
# Unpacking, or building libfaketime, on a busy machine.
set_tests_properties(cross.root PROPERTIES FIXTURES_SETUP cross_root TIMEOUT 900)
set_tests_properties(cross.emulation PROPERTIES FIXTURES_SETUP cross_emulation
                                                 SKIP_RETURN_CODE 77)

set(library_root ${KESTRELMOOR3_LIBRARY_ROOT})

set(e2e_environment
    QEMU_LD_PREFIX=${library_root}
    KESTRELMOOR3_EXE=$<TARGET_FILE:Kestrelmoor3>
    KESTRELMOOR3_FAKETIME=${KESTRELMOOR3_LIBRARY_ROOT_FAKETIME}
    KESTRELMOOR3_SKIP_FILE=${emulation_skip_file})
if(TARGET time64_clock)
  list(APPEND e2e_environment KESTRELMOOR3_FAKETIME_PRELOAD=$<TARGET_FILE:time64_clock>)
endif()
if(KESTRELMOOR3_ARCH_LIBC_ROOT STREQUAL "cross")
  list(APPEND e2e_environment
       "KESTRELMOOR3_NO_CHARSET_CONVERSION=the cross C library (/usr/${KESTRELMOOR3_ARCH_TRIPLE}) has no conversion modules")
endif()

# The whole suite once per CPU model: each must give the same bytes.
set(cpus ${KESTRELMOOR3_EMULATED_CPUS})
if(NOT cpus)
  set(cpus default)
endif()
set(properties_script)
foreach(cpu IN LISTS cpus)
  set(environment ${e2e_environment})
  if(cpu STREQUAL "default")
    set(prefix e2e.)
  else()
    set(prefix e2e.${cpu}.)
    list(APPEND environment QEMU_CPU=${cpu})
  endif()
  gtest_discover_tests(e2e_host_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX ${prefix}
                       TEST_LIST e2e_tests_${cpu})
  string(APPEND properties_script
         "set_tests_properties(\${e2e_tests_${cpu}} PROPERTIES\n"
         "  ENVIRONMENT \"${environment}\" FIXTURES_REQUIRED \"cross_root;cross_emulation\"\n"
         "  LABELS e2e)\n")
endforeach()
# The discovered tests exist only when the tests run; their properties are
# set there, after the discovery.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/e2e_cross_properties.cmake
     CONTENT "${properties_script}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/e2e_cross_properties.cmake)
