// The Windows command-line splitter over arbitrary bytes in a single-byte
// code page and in every multibyte one the character-length rule knows: it
// never crashes or reads past the line, and no argument it counts is empty.
// On a line without double quotes in a single-byte code page, the arguments
// are exactly the runs of bytes above 32 after the first run (the program's
// name), up to a zero byte. The file name of a path is a tail of the path.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "win32_command_line.h"

using kestrelmoor3::fuzz::Require;

namespace {

// Single-byte ones first, then every multibyte one: of two, three and four
// bytes.
constexpr std::uint32_t kCodePages[] = {1252,  932,   936,   949,   950,   1361, 54936,
                                        20932, 20936, 51936, 51949, 65001, 0};

// The runs of bytes above 32 after the first, up to a zero byte.
std::vector<std::string> RunsAfterTheFirst(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> runs;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32) ++i;
    const std::size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 32) ++i;
    if (i > start) runs.emplace_back(line.substr(start, i - start));
  }
  if (!runs.empty()) runs.erase(runs.begin());
  return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t code_page = kCodePages[data[0] % std::size(kCodePages)];
  // An exact copy, so that a read past the line's end is a read past the
  // allocation.
  const std::vector<char> bytes(data + 1, data + size);
  const std::string_view line(bytes.data(), bytes.size());

  const std::vector<std::string> arguments = kestrelmoor3::SplitCommandLine(line, code_page);
  for (const std::string& argument : arguments) {
    Require(!argument.empty(), "a counted argument is empty");
  }
  const bool single_byte = code_page == 1252 || code_page == 0;
  if (single_byte && line.find('"') == std::string_view::npos) {
    Require(arguments == RunsAfterTheFirst(line),
            "without quotes the arguments are not the runs of bytes above 32");
  }

  const std::string file_name = kestrelmoor3::FileNameOfPath(line, code_page);
  Require(line.ends_with(file_name), "the file name is not a tail of the path");
  return 0;
}
