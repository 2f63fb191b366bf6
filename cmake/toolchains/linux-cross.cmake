# The Linux cross builds, with Debian's cross compilers: included by
# aarch64-linux-gnu.cmake, i686-linux-gnu.cmake and s390x-linux-gnu.cmake,
# which set KESTRELMOOR3_CROSS_PROCESSOR (the compilers' prefix is
# PROCESSOR-linux-gnu), KESTRELMOOR3_CROSS_MULTIARCH (Debian's multiarch
# folder name) and KESTRELMOOR3_CROSS_QEMU (qemu's name for the machine).
#
# Debian's cross compilers search the multiarch folders (/usr/include,
# /usr/lib/MULTIARCH), so the GoogleTest libraries of Debian's
# libgtest-dev:ARCH are found there. The unit tests built here run under
# qemu's user-mode emulator with the cross C library (libc6-ARCH-cross) as
# the root of their library paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRELMOOR3_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${KESTRELMOOR3_CROSS_MULTIARCH})

set(CMAKE_C_COMPILER ${KESTRELMOOR3_CROSS_PROCESSOR}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${KESTRELMOOR3_CROSS_PROCESSOR}-linux-gnu-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${KESTRELMOOR3_CROSS_QEMU}-static -L
                                  /usr/${KESTRELMOOR3_CROSS_PROCESSOR}-linux-gnu)
