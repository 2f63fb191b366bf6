# The Linux cross builds, with Debian's cross compilers. The cache variable
# KESTRELMOOR3_CROSS_PROCESSOR names the row of cmake/architectures.tsv: set
# by the presets linux-PROCESSOR, or given with this file as the toolchain
# file (-DKESTRELMOOR3_CROSS_PROCESSOR=PROCESSOR) for a build without them.
# Everything else (the compilers' prefix, the multiarch folder, qemu's name)
# comes from that row.
#
# Debian's cross compilers search the multiarch folders (/usr/include,
# /usr/lib/MULTIARCH), so the GoogleTest libraries of Debian's
# libgtest-dev:ARCH are found there. The unit tests built here run under
# qemu's user-mode emulator with the cross C library (libc6-ARCH-cross) as
# the root of their library paths.
if(NOT KESTRELMOOR3_CROSS_PROCESSOR)
  message(FATAL_ERROR "KESTRELMOOR3_CROSS_PROCESSOR names no row of cmake/architectures.tsv: "
                      "give -DKESTRELMOOR3_CROSS_PROCESSOR=PROCESSOR, or use a preset linux-PROCESSOR")
endif()
# The checks of the compilers (try_compile) read this file again, in projects
# of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRELMOOR3_CROSS_PROCESSOR)
include(${CMAKE_CURRENT_LIST_DIR}/../Architectures.cmake)
kestrelmoor3_architecture(${KESTRELMOOR3_CROSS_PROCESSOR} kestrelmoor3_toolchain)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRELMOOR3_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${kestrelmoor3_toolchain_MULTIARCH})

set(CMAKE_C_COMPILER ${kestrelmoor3_toolchain_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${kestrelmoor3_toolchain_TRIPLE}-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${kestrelmoor3_toolchain_QEMU}-static -L
                                  /usr/${kestrelmoor3_toolchain_TRIPLE})
