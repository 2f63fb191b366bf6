#include "posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kestrelmoor3 {
namespace {

// The table from errno to I/O code, as the program promises it.
const std::map<std::string, std::pair<int, std::uint32_t>> kTable = {
    {"ENOENT", {ENOENT, 3}},   {"ENOTDIR", {ENOTDIR, 3}}, {"EMFILE", {EMFILE, 4}},
    {"ENFILE", {ENFILE, 4}},   {"EACCES", {EACCES, 5}},   {"EPERM", {EPERM, 5}},
    {"EROFS", {EROFS, 5}},     {"EISDIR", {EISDIR, 5}},   {"ETXTBSY", {ETXTBSY, 5}},
    {"EBADF", {EBADF, 6}},     {"ENOSPC", {ENOSPC, 112}}, {"EDQUOT", {EDQUOT, 112}},
    {"EINVAL", {EINVAL, 123}}, {"EILSEQ", {EILSEQ, 123}}, {"ENAMETOOLONG", {ENAMETOOLONG, 206}},
    {"EFBIG", {EFBIG, 223}},   {"EPIPE", {EPIPE, 232}},   {"EIO", {EIO, 1117}},
};

constexpr std::uint32_t kGeneralFailure = 31;

TEST(FromErrnoTest, EveryErrnoOfTheTableGivesItsCode) {
  for (const auto& [name, row] : kTable) {
    EXPECT_EQ(FromErrno(row.first), row.second) << name;
  }
}

// Every other errno the system has, and a few it has not, is a general
// failure: none slips into a code of its own.
TEST(FromErrnoTest, AnyOtherErrnoIsAGeneralFailure) {
  std::set<int> listed;
  for (const auto& [name, row] : kTable) listed.insert(row.first);
  for (int error = -1; error <= 4200; ++error) {
    if (listed.count(error) == 0) {
      EXPECT_EQ(FromErrno(error), kGeneralFailure) << error;
    }
  }
}

// The README's table of codes names, for each code, the errnos that give it
// (its last column): exactly those of the table above, and "any other" for
// the general failure.
TEST(FromErrnoTest, TheReadmesTableOfCodesNamesEveryErrno) {
  std::ifstream file(KESTRELMOOR3_README);
  ASSERT_TRUE(file) << KESTRELMOOR3_README;
  std::stringstream text;
  text << file.rdbuf();

  const std::string readme = text.str();
  const std::size_t header = readme.find("\n| code | message |");
  ASSERT_NE(header, std::string::npos) << "no table of codes in the README";
  std::istringstream table(readme.substr(header + 1));
  const std::regex errno_pattern("`(E[A-Z0-9]+)`");
  std::set<std::string> named;
  bool general_failure_listed = false;
  std::string line;
  while (std::getline(table, line) && line.rfind('|', 0) == 0) {
    std::vector<std::string> cells;
    std::istringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    // The header and its rule have no code.
    if (cells.empty() || cells.front().empty() ||
        cells.front().find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto code = static_cast<std::uint32_t>(std::stoul(cells.front()));
    const std::string& errnos = cells.back();
    if (code == kGeneralFailure) {
      general_failure_listed = true;
      EXPECT_EQ(errnos, "any other") << line;
      continue;
    }
    for (std::sregex_iterator it(errnos.begin(), errnos.end(), errno_pattern), end; it != end;
         ++it) {
      const std::string name = (*it)[1];
      named.insert(name);
      const auto known = kTable.find(name);
      if (known == kTable.end()) {
        ADD_FAILURE() << "the README names " << name << " for " << code;
        continue;
      }
      EXPECT_EQ(known->second.second, code) << name << " in the README's row " << code;
      EXPECT_EQ(FromErrno(known->second.first), code) << name << " in the README's row " << code;
    }
  }
  EXPECT_TRUE(general_failure_listed);
  for (const auto& [name, row] : kTable) {
    EXPECT_EQ(named.count(name), 1u) << name << " is missing from the README's table of codes";
  }
}

}  // namespace
}  // namespace kestrelmoor3
