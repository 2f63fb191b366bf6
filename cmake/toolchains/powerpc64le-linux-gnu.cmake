# Cross-builds the Linux program for 64-bit POWER, little-endian (Debian
# ppc64el), with Debian's g++-powerpc64le-linux-gnu.
set(KESTRELMOOR3_CROSS_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
