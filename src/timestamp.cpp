#include "timestamp.h"

#include <algorithm>
#include <charconv>

namespace kestrelmoor3 {
namespace {

using platform::LocalTime;

enum class Token {
  kEnd,
  kBytes,   // copied as they are
  kQuoted,  // copied as they are; the quotes are gone
  kYear,
  kMonth,
  kMinute,
  kDay,
  kHour,
  kSecond,
  kMillisecond,
  kTimePattern,   // t
  kTimestamp,     // c
  kLocaleMarker,  // ampm
  kOwnMarker,     // am/pm, a/p
  kWeekdayName,   // aaa, aaaa
  kEraName,       // g
  kEraYear,       // e
  kDateSeparator,
  kTimeSeparator,
};

struct Chunk {
  Token token = Token::kEnd;
  std::size_t count = 0;  // length of the run of the letter
  std::string_view text;  // the pattern's bytes for this token (without quotes)
};

char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsLetter(char c) {
  return LowerCase(c) >= 'a' && LowerCase(c) <= 'z';
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return p == LowerCase(t); });
}

// Reads a pattern token by token, left to right.
class Tokenizer {
 public:
  Tokenizer(std::string_view pattern, std::uint32_t code_page)
      : rest_(pattern), code_page_(code_page) {}

  Chunk Next() {
    if (rest_.empty()) return {};
    const char first = rest_.front();
    const std::size_t length = CharacterLength(code_page_, rest_);
    if (length > 1) return Take(Token::kBytes, length);
    if (first == '\'' || first == '"') return Quoted(first);
    if (first == '/') return Take(Token::kDateSeparator, 1);
    if (first == ':') return Take(Token::kTimeSeparator, 1);
    if (!IsLetter(first)) return Take(Token::kBytes, 1);

    const char letter = LowerCase(first);
    const char previous_letter = previous_letter_;
    previous_letter_ = letter;
    if (letter == 'a') {
      if (StartsWithIgnoringCase(rest_, "am/pm")) return Take(Token::kOwnMarker, 5);
      if (StartsWithIgnoringCase(rest_, "a/p")) return Take(Token::kOwnMarker, 3);
      if (StartsWithIgnoringCase(rest_, "ampm")) return Take(Token::kLocaleMarker, 4);
    }
    std::size_t count = 1;
    while (count < rest_.size() && LowerCase(rest_[count]) == letter) ++count;
    switch (letter) {
      case 'y':
        return Take(Token::kYear, count);
      case 'm':
        return Take(previous_letter == 'h' ? Token::kMinute : Token::kMonth, count);
      case 'n':
        return Take(Token::kMinute, count);
      case 'd':
        return Take(Token::kDay, count);
      case 'h':
        return Take(Token::kHour, count);
      case 's':
        return Take(Token::kSecond, count);
      case 'z':
        return Take(Token::kMillisecond, count);
      case 't':
        return Take(Token::kTimePattern, count);
      case 'c':
        return Take(Token::kTimestamp, count);
      case 'g':
        return Take(Token::kEraName, count);
      case 'e':
        return Take(Token::kEraYear, count);
      case 'a':
        if (count >= 3) return Take(Token::kWeekdayName, count);
        return Take(Token::kBytes, 1);
      default:
        return Take(Token::kBytes, 1);
    }
  }

 private:
  Chunk Take(Token token, std::size_t count) {
    const Chunk chunk{token, count, rest_.substr(0, count)};
    rest_.remove_prefix(count);
    return chunk;
  }

  // Up to the same quote character, or to the end when it is never closed.
  Chunk Quoted(char quote) {
    std::size_t end = 1;
    while (end < rest_.size() && rest_[end] != quote)
      end += CharacterLength(code_page_, rest_.substr(end));
    end = std::min(end, rest_.size());
    const Chunk chunk{Token::kQuoted, 1, rest_.substr(1, end - 1)};
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return chunk;
  }

  std::string_view rest_;
  std::uint32_t code_page_;
  char previous_letter_ = 0;
};

// Whether the next token that begins with an "a", before any further hour,
// is an am/pm marker.
bool MarkerFollows(Tokenizer ahead) {
  for (Chunk chunk = ahead.Next(); chunk.token != Token::kEnd; chunk = ahead.Next()) {
    switch (chunk.token) {
      case Token::kHour:
        return false;
      case Token::kLocaleMarker:
      case Token::kOwnMarker:
        return true;
      case Token::kWeekdayName:
        return false;
      case Token::kBytes:
        if (chunk.text.size() == 1 && LowerCase(chunk.text.front()) == 'a') return false;
        break;
      default:
        break;
    }
  }
  return false;
}

int TwelveHour(int hour) {
  return hour % 12 == 0 ? 12 : hour % 12;
}

// The Windows date picture for an era token: the era name keeps its letters,
// the year within the era is asked for as a year.
std::string EraPicture(const Chunk& chunk) {
  if (chunk.token == Token::kEraName) return std::string(chunk.count, 'g');
  return std::string(std::min<std::size_t>(chunk.count, 4), 'y');
}

// Patterns expanded from the timestamp or from another pattern sit one level
// deeper; below this level they add nothing.
constexpr int kDeepestLevel = 2;

class Expander {
 public:
  Expander(const RegionalSettings& settings, const LocalTime& time, std::string& out)
      : settings_(settings), time_(time), out_(out) {}

  void Timestamp(int level) {
    Pattern(settings_.short_date_pattern, level);
    if (time_.hour != 0 || time_.minute != 0 || time_.second != 0) {
      out_ += ' ';
      Pattern(settings_.long_time_pattern, level);
    }
  }

  void Pattern(std::string_view pattern, int level) {
    const RegionalSettings& s = settings_;
    const LocalTime& t = time_;
    const bool morning = t.hour < 12;
    bool marker_seen = false;
    Tokenizer tokens(pattern, s.code_page);
    for (Chunk chunk = tokens.Next(); chunk.token != Token::kEnd; chunk = tokens.Next()) {
      const std::size_t n = chunk.count;
      const std::size_t two = std::min<std::size_t>(n, 2);  // widths stop at two digits
      switch (chunk.token) {
        case Token::kEnd:
          break;
        case Token::kBytes:
        case Token::kQuoted:
          Text(chunk.text);
          break;
        case Token::kYear:
          n <= 2 ? Number(t.year % 100, 2) : Number(t.year, 4);
          break;
        case Token::kMonth:
          if (n <= 2)
            Number(t.month, n);
          else
            Text(MonthName(n == 3 ? s.short_month_names : s.full_month_names));
          break;
        case Token::kMinute:
          Number(t.minute, two);
          break;
        case Token::kDay:
          if (n <= 2)
            Number(t.day, n);
          else if (n <= 4)
            Text(WeekdayName(n == 3 ? s.short_weekday_names : s.full_weekday_names));
          else
            Nested(n == 5 ? s.short_date_pattern : s.long_date_pattern, level);
          break;
        case Token::kHour:
          Number(marker_seen || MarkerFollows(tokens) ? TwelveHour(t.hour) : t.hour, two);
          break;
        case Token::kSecond:
          Number(t.second, two);
          break;
        case Token::kMillisecond:
          Number(t.millisecond, std::min<std::size_t>(n, 3));
          break;
        case Token::kTimePattern:
          Nested(n == 1 ? s.short_time_pattern : s.long_time_pattern, level);
          break;
        case Token::kTimestamp:
          if (level < kDeepestLevel) Timestamp(level + 1);
          break;
        case Token::kLocaleMarker:
          marker_seen = true;
          Text(morning ? s.morning_marker : s.afternoon_marker);
          break;
        case Token::kOwnMarker: {
          // am/pm: the first or the last two letters; a/p: one letter.
          marker_seen = true;
          const std::size_t half = chunk.text.size() / 2;
          Text(morning ? chunk.text.substr(0, half) : chunk.text.substr(chunk.text.size() - half));
          break;
        }
        case Token::kWeekdayName:
          Text(WeekdayName(n == 3 ? s.short_weekday_names : s.full_weekday_names));
          break;
        case Token::kEraName:
        case Token::kEraYear:
          if (s.era_formatter == nullptr)
            Text(chunk.text);
          else if (const auto era = s.era_formatter(t, EraPicture(chunk)))
            Text(*era);
          break;
        case Token::kDateSeparator:
          Text(s.date_separator);
          break;
        case Token::kTimeSeparator:
          Text(s.time_separator);
          break;
      }
    }
  }

 private:
  void Text(std::string_view text) { out_ += text; }

  // At least `width` digits, zeros on the left.
  void Number(int value, std::size_t width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(result.ptr - digits);
    if (length < width) out_.append(width - length, '0');
    out_.append(digits, length);
  }

  void Nested(std::string_view pattern, int level) {
    if (level < kDeepestLevel) Pattern(pattern, level + 1);
  }

  std::string_view MonthName(const std::array<std::string, 12>& names) const {
    return names[static_cast<std::size_t>(std::clamp(time_.month, 1, 12) - 1)];
  }

  std::string_view WeekdayName(const std::array<std::string, 7>& names) const {
    return names[static_cast<std::size_t>(std::clamp(time_.weekday, 0, 6))];
  }

  const RegionalSettings& settings_;
  const LocalTime& time_;
  std::string& out_;
};

// Cuts `text` to at most `limit` bytes without leaving half a character.
void CutToLength(std::string& text, std::size_t limit, std::uint32_t code_page) {
  if (text.size() <= limit) return;
  std::size_t end = 0;
  while (end < limit) {
    const std::size_t length = CharacterLength(code_page, std::string_view(text).substr(end));
    if (end + length > limit) break;
    end += length;
  }
  text.resize(end);
}

}  // namespace

std::string BuildTimestamp(const RegionalSettings& settings, const LocalTime& time) {
  std::string text;
  Expander(settings, time, text).Timestamp(kDeepestLevel);
  CutToLength(text, kMaxTimestampLength, settings.code_page);
  return text;
}

std::string ExpandPattern(std::string_view pattern, const RegionalSettings& settings,
                          const LocalTime& time) {
  std::string text;
  Expander(settings, time, text).Pattern(pattern, 1);
  return text;
}

}  // namespace kestrelmoor3
