#include "posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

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

// The manual page's failure messages name, for each code, the errnos that
// give it (\fBENAME\fP in its meaning): exactly those of the table above,
// and "any other errno" for the general failure.
TEST(FromErrnoTest, TheManualPagesCodesNameEveryErrno) {
  std::ifstream file(KESTRELMOOR3_MANUAL_PAGE);
  ASSERT_TRUE(file) << KESTRELMOOR3_MANUAL_PAGE;
  // .ks-message CODE "MESSAGE" "MEANING"
  const std::regex message_pattern(R"re(^\.ks-message ([0-9]+) "[^"]*" "([^"]*)"$)re");
  const std::regex errno_pattern(R"re(\\fB(E[A-Z0-9]+)\\fP)re");
  std::set<std::string> named;
  bool general_failure_listed = false;
  for (std::string line; std::getline(file, line);) {
    std::smatch message;
    if (!std::regex_match(line, message, message_pattern)) {
      continue;
    }
    const auto code = static_cast<std::uint32_t>(std::stoul(message[1]));
    const std::string meaning = message[2];
    if (code == kGeneralFailure) {
      general_failure_listed = true;
      EXPECT_NE(meaning.find("any other errno"), std::string::npos) << line;
      continue;
    }
    for (std::sregex_iterator it(meaning.begin(), meaning.end(), errno_pattern), end; it != end;
         ++it) {
      const std::string name = (*it)[1];
      named.insert(name);
      const auto known = kTable.find(name);
      if (known == kTable.end()) {
        ADD_FAILURE() << "the manual page names " << name << " for " << code;
        continue;
      }
      EXPECT_EQ(known->second.second, code) << name << " in the manual page's code " << code;
      EXPECT_EQ(FromErrno(known->second.first), code)
          << name << " in the manual page's code " << code;
    }
  }
  EXPECT_TRUE(general_failure_listed);
  for (const auto& [name, row] : kTable) {
    EXPECT_EQ(named.count(name), 1u) << name << " is missing from the manual page's codes";
  }
}

}  // namespace
}  // namespace kestrelmoor3
