// Linked only into the counted 64-bit Windows executable
// (KESTRELMOOR3_COVERAGE), with -Wl,--wrap=__imp_ExitProcess: the program
// ends through ExitProcess, which runs none of the C runtime's exit handlers
// (and Wine calls no TLS callback of the executable on the way out), so gcov's
// counters would never be written. The linker points the program's import of
// ExitProcess here instead: the counters are written, then the process ends
// as it would have, with the same status.
#include <windows.h>

extern "C" {

void __gcov_dump();

// The import's real address, as the linker hands it over.
extern decltype(&ExitProcess) __real___imp_ExitProcess;

static void WINAPI WriteCountsThenExitProcess(UINT exit_status) {
  __gcov_dump();
  __real___imp_ExitProcess(exit_status);
}

decltype(&ExitProcess) __wrap___imp_ExitProcess = WriteCountsThenExitProcess;
}
