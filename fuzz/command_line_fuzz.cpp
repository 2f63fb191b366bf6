// The Windows command-line splitter over arbitrary bytes and several code
// pages' lead-byte tests: it never crashes or reads past the line, and no
// argument it counts is empty. On a line without double quotes and with no
// lead bytes, the arguments are exactly the runs of bytes above 32 after the
// first run (the program's name), up to a zero byte. The file name of a path
// is a tail of the path.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "fuzz_check.h"

using kestrelmoor3::LeadByteTest;
using kestrelmoor3::fuzz::Require;

namespace {

bool NoLeadBytes(unsigned char /*byte*/) {
  return false;
}
bool ShiftJisLeadBytes(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool HighLeadBytes(unsigned char byte) {
  return byte >= 0x80;
}
// Not a real code page: every byte, a quote and a blank included, begins a
// character of two bytes.
bool EveryByteLeads(unsigned char /*byte*/) {
  return true;
}

constexpr LeadByteTest kLeadByteTests[] = {NoLeadBytes, ShiftJisLeadBytes, HighLeadBytes,
                                           EveryByteLeads};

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
  const LeadByteTest is_lead_byte = kLeadByteTests[data[0] % std::size(kLeadByteTests)];
  // An exact copy, so that a read past the line's end is a read past the
  // allocation.
  const std::vector<char> bytes(data + 1, data + size);
  const std::string_view line(bytes.data(), bytes.size());

  const std::vector<std::string> arguments = kestrelmoor3::SplitCommandLine(line, is_lead_byte);
  for (const std::string& argument : arguments) {
    Require(!argument.empty(), "a counted argument is empty");
  }
  if (is_lead_byte == NoLeadBytes && line.find('"') == std::string_view::npos) {
    Require(arguments == RunsAfterTheFirst(line),
            "without quotes the arguments are not the runs of bytes above 32");
  }

  const std::string file_name = kestrelmoor3::FileNameOfPath(line, is_lead_byte);
  Require(line.ends_with(file_name), "the file name is not a tail of the path");
  return 0;
}
