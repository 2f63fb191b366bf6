# Cross-builds the Windows console program for 32-bit Windows (i686) with Debian's mingw-w64.
set(KESTRELMOOR3_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
