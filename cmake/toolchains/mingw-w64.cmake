# The Windows console program, with Debian's mingw-w64. The cache variable
# KESTRELMOOR3_MINGW_PROCESSOR names the row of cmake/windows.tsv: set by
# the presets windows-PROCESSOR, or given with this file as the toolchain
# file. Its triple names the compilers, of the win32 thread model, which
# needs no threading DLL at run time.
if(NOT KESTRELMOOR3_MINGW_PROCESSOR)
  message(FATAL_ERROR "KESTRELMOOR3_MINGW_PROCESSOR names no row of cmake/windows.tsv: "
                      "give -DKESTRELMOOR3_MINGW_PROCESSOR=PROCESSOR, or use a preset windows-PROCESSOR")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRELMOOR3_MINGW_PROCESSOR)
include(${CMAKE_CURRENT_LIST_DIR}/../Architectures.cmake)
kestrelmoor3_windows_build(${KESTRELMOOR3_MINGW_PROCESSOR} kestrelmoor3_toolchain)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRELMOOR3_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${kestrelmoor3_toolchain_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${kestrelmoor3_toolchain_TRIPLE}-g++-win32)

set(CMAKE_FIND_ROOT_PATH /usr/${kestrelmoor3_toolchain_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
