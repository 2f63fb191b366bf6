# The Linux cross builds, with Debian's cross compilers: included by each
# architecture's toolchain file, which sets KESTRELMOOR3_CROSS_PROCESSOR to
# its row of cmake/architectures.tsv. Everything else (the compilers'
# prefix, the multiarch folder, qemu's name) comes from that row.
#
# Debian's cross compilers search the multiarch folders (/usr/include,
# /usr/lib/MULTIARCH), so the GoogleTest libraries of Debian's
# libgtest-dev:ARCH are found there. The unit tests built here run under
# qemu's user-mode emulator with the cross C library (libc6-ARCH-cross) as
# the root of their library paths.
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
