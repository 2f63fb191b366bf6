# Cross-builds the Linux program for 32-bit ARM, hard float (Debian armhf,
# ARMv7-A), with Debian's g++-arm-linux-gnueabihf.
set(KESTRELMOOR3_CROSS_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
