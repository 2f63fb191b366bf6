/*
 * Walks the bytes with one index that moves by whole characters, as CharacterLength measures them,
 * so quotes, blanks and backslashes count only at a character's first byte. SplitCommandLine
 * alternates between skipping separators and gathering one argument, while FileNameOfPath
 * remembers where the latest backslash ended. Neither keeps state between calls.
 */
#include "win32_command_line.h"

#include <utility>

#include "code_page.h"

namespace kestrelmoor3 {
namespace {

constexpr char kQuote = '"';

bool IsSeparator(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line, std::uint32_t code_page) {
  const std::string_view line = command_line.substr(0, command_line.find('\0'));
  std::vector<std::string> arguments;
  bool program_name_seen = false;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size()) {
      if (IsSeparator(line[at])) {
        ++at;
      } else if (line[at] == kQuote && at + 1 < line.size() && line[at + 1] == kQuote) {
        // For `"" 50` both quotes go here and gathering starts at the 5; in `"""` the third quote
        // has no partner and opens a section.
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
      const std::size_t length = CharacterLength(code_page, line.substr(at));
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

std::string FileNameOfPath(std::string_view path, std::uint32_t code_page) {
  std::size_t name_start = 0;
  for (std::size_t at = 0; at < path.size(); at += CharacterLength(code_page, path.substr(at))) {
    // After a trailing backslash name_start equals path.size(), which substr accepts, giving an
    // empty name.
    if (path[at] == '\\') name_start = at + 1;
  }
  return std::string(path.substr(name_start));
}

}  // namespace kestrelmoor3
