// version_info_reader EXE NAME...: prints what Windows' own version API
// (GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA) reads from
// EXE's version resource, for tests/build_checks.py to judge:
//
//   FILEVERSION a,b,c,d
//   PRODUCTVERSION a,b,c,d
//   Translation LLLL CCCC        one line per language and code page (hex)
//   llllcccc NAME=VALUE          each NAME of each block Translation names
//
// The values come as VerQueryValueA gives them: in the ANSI code page of
// the locale it runs in. Exit status 0, or 1 with the failing call named on
// standard error when EXE has no version resource that reads.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Failed(const char* what) {
  std::fprintf(stderr, "%s failed (error %lu)\n", what, GetLastError());
  return 1;
}

std::string VersionText(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
                unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: version_info_reader EXE NAME...\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) return Failed("GetFileVersionInfoSizeA");
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, data.data())) return Failed("GetFileVersionInfoA");

  void* found = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", &found, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return Failed("VerQueryValueA(\\)");
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
  if (fixed->dwSignature != VS_FFI_SIGNATURE) return Failed("VS_FIXEDFILEINFO's signature");
  std::printf("FILEVERSION %s\n",
              VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
  std::printf("PRODUCTVERSION %s\n",
              VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());

  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &found, &length))
    return Failed("VerQueryValueA(\\VarFileInfo\\Translation)");
  // Pairs of WORDs: language, code page.
  const auto* translation = static_cast<const WORD*>(found);
  const UINT pairs = length / (2 * sizeof(WORD));
  for (UINT i = 0; i < pairs; ++i)
    std::printf("Translation %04x %04x\n", unsigned{translation[2 * i]},
                unsigned{translation[2 * i + 1]});
  for (UINT i = 0; i < pairs; ++i) {
    char block[16];
    std::snprintf(block, sizeof block, "%04x%04x", unsigned{translation[2 * i]},
                  unsigned{translation[2 * i + 1]});
    for (int name = 2; name < argc; ++name) {
      const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + argv[name];
      // A name the block lacks is left out of the output.
      if (VerQueryValueA(data.data(), path.c_str(), &found, &length) && length > 0)
        std::printf("%s %s=%s\n", block, argv[name], static_cast<const char*>(found));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
