# Cross-builds the Linux program for riscv64 (RV64GC) with Debian's g++-riscv64-linux-gnu.
set(KESTRELMOOR3_CROSS_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
