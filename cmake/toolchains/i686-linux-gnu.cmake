# Cross-builds the Linux program for 32-bit x86 (i686) with Debian's g++-i686-linux-gnu.
set(KESTRELMOOR3_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
