# Cross-builds the Linux program for s390x (big-endian) with Debian's g++-s390x-linux-gnu.
set(KESTRELMOOR3_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
