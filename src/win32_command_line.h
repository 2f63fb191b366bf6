// Part of the Win32 platform layer, kept free of system headers so that it
// is tested and fuzzed everywhere: a raw Windows command line (one string, as
// GetCommandLineA gives it) taken apart into arguments, and the file name
// part of a Windows path.
//
// Both read text in the ANSI code page, where a double-byte character's
// trail byte may look like a quote, a blank or a backslash; the caller names
// the code page so that such a character is kept whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelmoor3 {

// The arguments after the program's own name, which is the first argument
// found and is not returned.
//
// Arguments are separated by runs of bytes 1 to 32. A double quote opens a
// section that runs to the next double quote or to the end of the line; the
// quotes are dropped and the section, blanks included, joins the argument,
// which goes on after it (a"b c"d is the one argument ab cd). A backslash is
// an ordinary byte. A pair of quotes at the start of an argument is skipped
// with the separators after it, so "" never makes an empty argument; an
// argument is never empty. A zero byte ends the line.
std::vector<std::string> SplitCommandLine(std::string_view command_line, std::uint32_t code_page);

// The part of `path` after its last backslash (all of it when there is none).
std::string FileNameOfPath(std::string_view path, std::uint32_t code_page);

}  // namespace kestrelmoor3
