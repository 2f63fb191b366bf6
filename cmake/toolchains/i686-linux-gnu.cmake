# Cross-builds the Linux program for i686 with Debian's cross compiler
# (g++-i686-linux-gnu). Debian's cross compilers search the multiarch folders
# (/usr/include, /usr/lib/i386-linux-gnu), so the GoogleTest libraries of
# Debian's libgtest-dev:ARCH are found there. The built programs run under
# qemu's user-mode emulator with the cross C library (libc6-*-cross) as the
# root of their library paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386-static -L /usr/i686-linux-gnu)
