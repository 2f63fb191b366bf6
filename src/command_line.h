// A raw Windows command line (one string, as GetCommandLineA gives it) taken
// apart into arguments, and the file name part of a Windows path.
//
// Both read text in the ANSI code page, where a double-byte character's
// trail byte may look like a quote, a blank or a backslash; the caller passes
// the code page's lead-byte test so that such a character is kept whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrelmoor3 {

// True when `byte` begins a double-byte character in the code page.
using LeadByteTest = bool (*)(unsigned char byte);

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
std::vector<std::string> SplitCommandLine(std::string_view command_line, LeadByteTest is_lead_byte);

// The part of `path` after its last backslash (all of it when there is none).
std::string FileNameOfPath(std::string_view path, LeadByteTest is_lead_byte);

}  // namespace kestrelmoor3
