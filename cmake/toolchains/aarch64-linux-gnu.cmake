# Cross-builds the Linux program for aarch64 with Debian's cross compiler
# (g++-aarch64-linux-gnu). Debian's cross compilers search the multiarch folders
# (/usr/include, /usr/lib/aarch64-linux-gnu), so the GoogleTest libraries of
# Debian's libgtest-dev:ARCH are found there. The built programs run under
# qemu's user-mode emulator with the cross C library (libc6-*-cross) as the
# root of their library paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L /usr/aarch64-linux-gnu)
