# The Linux cross builds, with Debian's cross compilers. KESTRELMOOR3_CROSS_PROCESSOR
# names the row of cmake/architectures.tsv: set by each architecture's
# toolchain file, which includes this one, or given as a cache variable with
# this file as the toolchain file (the presets linux-PROCESSOR). Everything
# else (the compilers' prefix, the multiarch folder, qemu's name) comes from
# that row.
#
# Debian's cross compilers search the multiarch folders (/usr/include,
# /usr/lib/MULTIARCH), so the GoogleTest libraries of Debian's
# libgtest-dev:ARCH are found there. The unit tests built here run under
# qemu's user-mode emulator with the cross C library (libc6-ARCH-cross) as
# the root of their library paths.
if(NOT KESTRELMOOR3_CROSS_PROCESSOR)
  message(FATAL_ERROR "KESTRELMOOR3_CROSS_PROCESSOR names no row of cmake/architectures.tsv: "
                      "use a toolchain file of cmake/toolchains/, or set it")
endif()
# The checks of the compilers (try_compile) read this file again, in projects
# of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRELMOOR3_CROSS_PROCESSOR)
include(${CMAKE_CURRENT_LIST_DIR}/../Architectures.cmake)
kestrelmoor3_architecture(${KESTRELMOOR3_CROSS_PROCESSOR})
if(NOT KESTRELMOOR3_ARCH_FOUND)
  message(FATAL_ERROR "${KESTRELMOOR3_CROSS_PROCESSOR} is not in cmake/architectures.tsv")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRELMOOR3_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${KESTRELMOOR3_ARCH_MULTIARCH})

set(CMAKE_C_COMPILER ${KESTRELMOOR3_ARCH_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRELMOOR3_ARCH_TRIPLE}-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${KESTRELMOOR3_ARCH_QEMU}-static -L
                                  /usr/${KESTRELMOOR3_ARCH_TRIPLE})
