# Cross-builds the Linux program for arm64 (aarch64) with Debian's g++-aarch64-linux-gnu.
set(KESTRELMOOR3_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
