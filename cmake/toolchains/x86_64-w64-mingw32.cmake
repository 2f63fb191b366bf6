# Cross-builds the Windows console program for 64-bit Windows (x86_64) with Debian's mingw-w64.
set(KESTRELMOOR3_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
