#include "command_line.h"

#include <utility>

namespace kestrelmoor3 {
namespace {

constexpr char kQuote = '"';

bool IsSeparator(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

// The bytes of the character starting at `at`: two for a lead byte that has
// a byte after it, else one.
std::size_t CharacterLength(std::string_view text, std::size_t at, LeadByteTest is_lead_byte) {
  return is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line,
                                          LeadByteTest is_lead_byte) {
  const std::string_view line = command_line.substr(0, command_line.find('\0'));
  std::vector<std::string> arguments;
  bool program_name_seen = false;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size()) {
      if (IsSeparator(line[at])) {
        ++at;
      } else if (line[at] == kQuote && at + 1 < line.size() && line[at + 1] == kQuote) {
        at += 2;
      } else {
        break;
      }
    }
    if (at == line.size()) break;

    std::string argument;
    bool quoted = false;
    while (at < line.size()) {
      if (line[at] == kQuote) {
        quoted = !quoted;
        ++at;
        continue;
      }
      if (!quoted && IsSeparator(line[at])) break;
      const std::size_t length = CharacterLength(line, at, is_lead_byte);
      argument.append(line.substr(at, length));
      at += length;
    }

    if (!program_name_seen) {
      program_name_seen = true;
    } else if (!argument.empty()) {
      // Empty only when a lone quote ran to the end of the line.
      arguments.push_back(std::move(argument));
    }
  }
  return arguments;
}

std::string FileNameOfPath(std::string_view path, LeadByteTest is_lead_byte) {
  std::size_t name_start = 0;
  for (std::size_t at = 0; at < path.size(); at += CharacterLength(path, at, is_lead_byte)) {
    if (path[at] == '\\') name_start = at + 1;
  }
  return std::string(path.substr(name_start));
}

}  // namespace kestrelmoor3
