# Cross-builds the Linux program for s390x with Debian's cross compiler
# (g++-s390x-linux-gnu). Debian's cross compilers search the multiarch folders
# (/usr/include, /usr/lib/s390x-linux-gnu), so the GoogleTest libraries of
# Debian's libgtest-dev:ARCH are found there. The built programs run under
# qemu's user-mode emulator with the cross C library (libc6-*-cross) as the
# root of their library paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x-static -L /usr/s390x-linux-gnu)
