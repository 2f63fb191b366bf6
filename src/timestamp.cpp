#include "timestamp.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "code_page.h"

namespace kestrelmoor3 {
namespace {

using platform::LocalTime;

// What a chunk of a pattern stands for.
enum class Field {
  kLiteral,  // bytes copied as they are: a run of them, or a quoted text
  kYear,
  kMonthOrMinute,  // an "m" run, until the context rules settle it
  kMonth,
  kMinute,
  kDay,
  kHour,  // until the context rules settle the clock
  kHour24,
  kHour12,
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
  Field field = Field::kLiteral;
  // The pattern's bytes for this chunk (a quoted text without its quotes).
  std::string_view text;
  // The letter, in lower case, that the month-or-minute rule looks back to:
  // the one a token starts with, or the last one of a literal run; 0 for
  // none (separators, quoted text, other bytes).
  char letter = 0;
  // A literal run that holds an "a" outside quotes: the first "a" after an
  // hour decides its clock, and this one starts no marker.
  bool holds_a = false;

  // The length of a token's run of letters.
  std::size_t count() const { return text.size(); }
};

char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsLetter(char c) {
  return LowerCase(c) >= 'a' && LowerCase(c) <= 'z';
}
bool IsQuote(char c) {
  return c == '\'' || c == '"';
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return p == LowerCase(t); });
}

// The token that starts `at` (a character of one byte), if one does. Letters
// are told apart without regard to case, but a run is of the same byte:
// "ddDD" is "dd" then "DD".
std::optional<Chunk> TokenAt(std::string_view at) {
  const char first = at.front();
  if (first == '/') return Chunk{Field::kDateSeparator, at.substr(0, 1)};
  if (first == ':') return Chunk{Field::kTimeSeparator, at.substr(0, 1)};
  if (!IsLetter(first)) return std::nullopt;

  const char letter = LowerCase(first);
  const auto token = [&](Field field, std::size_t length) {
    return Chunk{field, at.substr(0, length), letter};
  };
  if (letter == 'a') {
    if (StartsWithIgnoringCase(at, "am/pm")) return token(Field::kOwnMarker, 5);
    if (StartsWithIgnoringCase(at, "a/p")) return token(Field::kOwnMarker, 3);
    if (StartsWithIgnoringCase(at, "ampm")) return token(Field::kLocaleMarker, 4);
  }
  std::size_t run = 1;
  while (run < at.size() && at[run] == first) ++run;
  switch (letter) {
    case 'y':
      return token(Field::kYear, run);
    case 'm':
      return token(Field::kMonthOrMinute, run);
    case 'n':
      return token(Field::kMinute, run);
    case 'd':
      return token(Field::kDay, run);
    case 'h':
      return token(Field::kHour, run);
    case 's':
      return token(Field::kSecond, run);
    case 'z':
      return token(Field::kMillisecond, run);
    case 't':
      return token(Field::kTimePattern, run);
    case 'c':
      return token(Field::kTimestamp, run);
    case 'g':
      return token(Field::kEraName, run);
    case 'e':
      return token(Field::kEraYear, run);
    case 'a':
      if (run >= 3) return token(Field::kWeekdayName, run);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Reads a pattern chunk by chunk, left to right: a token, a quoted text, or
// the run of literal bytes up to the next of those. A multibyte character is
// taken whole, so that a trail byte is never read as a token or a quote.
class Scanner {
 public:
  Scanner(std::string_view pattern, std::uint32_t code_page)
      : rest_(pattern), code_page_(code_page) {}

  std::optional<Chunk> Next() {
    if (rest_.empty()) return std::nullopt;
    if (CharacterLength(code_page_, rest_) == 1) {
      if (IsQuote(rest_.front())) return Quoted();
      if (std::optional<Chunk> token = TokenAt(rest_)) {
        rest_.remove_prefix(token->text.size());
        return token;
      }
    }
    return Literal();
  }

 private:
  // Up to the same quote character, or to the end when it is never closed.
  Chunk Quoted() {
    const char quote = rest_.front();
    std::size_t end = 1;
    while (end < rest_.size() && rest_[end] != quote) {
      end += CharacterLength(code_page_, rest_.substr(end));
    }
    end = std::min(end, rest_.size());
    const Chunk chunk{Field::kLiteral, rest_.substr(1, end - 1)};
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return chunk;
  }

  // At least one character: the first is known to start no token.
  Chunk Literal() {
    Chunk chunk;
    std::size_t end = 0;
    do {
      const std::string_view at = rest_.substr(end);
      const std::size_t length = CharacterLength(code_page_, at);
      if (length == 1) {
        if (end > 0 && (IsQuote(at.front()) || TokenAt(at))) break;
        if (IsLetter(at.front())) {
          chunk.letter = LowerCase(at.front());
          chunk.holds_a = chunk.holds_a || chunk.letter == 'a';
        }
      }
      end += length;
    } while (end < rest_.size());
    chunk.text = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return chunk;
  }

  std::string_view rest_;
  std::uint32_t code_page_;
};

std::vector<Chunk> Scan(std::string_view pattern, std::uint32_t code_page) {
  std::vector<Chunk> chunks;
  Scanner scanner(pattern, code_page);
  while (std::optional<Chunk> chunk = scanner.Next()) chunks.push_back(*chunk);
  return chunks;
}

// Whether the first chunk after `from` that starts with an "a", before any
// further hour, is an am/pm marker.
bool MarkerFollows(const std::vector<Chunk>& chunks, std::size_t from) {
  for (std::size_t i = from; i < chunks.size(); ++i) {
    switch (chunks[i].field) {
      case Field::kLocaleMarker:
      case Field::kOwnMarker:
        return true;
      case Field::kHour:
      case Field::kWeekdayName:
        return false;
      case Field::kLiteral:
        if (chunks[i].holds_a) return false;
        break;
      default:
        break;
    }
  }
  return false;
}

// The context rules, all of them:
// - an "m" run means minutes when the letter before it was an "h" (whatever
//   stands between them that is no letter), else the month;
// - an hour is on the 12-hour clock when an am/pm marker stands before it in
//   the pattern, or when the first "a" outside quotes after it, before any
//   further hour, starts one; else on the 24-hour clock.
void Resolve(std::vector<Chunk>& chunks) {
  char previous_letter = 0;
  bool marker_seen = false;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    Chunk& chunk = chunks[i];
    switch (chunk.field) {
      case Field::kMonthOrMinute:
        chunk.field = previous_letter == 'h' ? Field::kMinute : Field::kMonth;
        break;
      case Field::kHour:
        chunk.field = marker_seen || MarkerFollows(chunks, i + 1) ? Field::kHour12 : Field::kHour24;
        break;
      case Field::kLocaleMarker:
      case Field::kOwnMarker:
        marker_seen = true;
        break;
      default:
        break;
    }
    if (chunk.letter != 0) previous_letter = chunk.letter;
  }
}

int TwelveHour(int hour) {
  return hour % 12 == 0 ? 12 : hour % 12;
}

// The Windows date picture for an era token: the era name keeps its letters,
// the year within the era is asked for as a year.
std::string EraPicture(const Chunk& chunk) {
  if (chunk.field == Field::kEraName) return std::string(chunk.count(), 'g');
  return std::string(std::min<std::size_t>(chunk.count(), 4), 'y');
}

class Expander {
 public:
  Expander(const RegionalSettings& settings, const LocalTime& time, std::string& out)
      : settings_(settings), time_(time), out_(out) {}

  // The short date, then the long time unless it is midnight exactly.
  // `may_nest`: whether a pattern token (ddddd, dddddd, t, tt, c) inside
  // the patterns is expanded; below the outermost level it adds nothing.
  void Timestamp(bool may_nest) {
    Pattern(settings_.short_date_pattern, may_nest);
    if (time_.hour != 0 || time_.minute != 0 || time_.second != 0) {
      out_ += ' ';
      Pattern(settings_.long_time_pattern, may_nest);
    }
  }

  void Pattern(std::string_view pattern, bool may_nest) {
    std::vector<Chunk> chunks = Scan(pattern, settings_.code_page);
    Resolve(chunks);
    for (const Chunk& chunk : chunks) Expand(chunk, may_nest);
  }

 private:
  void Expand(const Chunk& chunk, bool may_nest) {
    const RegionalSettings& s = settings_;
    const LocalTime& t = time_;
    const bool morning = t.hour < 12;
    const std::size_t n = chunk.count();
    const std::size_t two = std::min<std::size_t>(n, 2);  // widths stop at two digits
    switch (chunk.field) {
      case Field::kLiteral:
        Text(chunk.text);
        break;
      case Field::kYear:
        n <= 2 ? Number(t.year % 100, 2) : Number(t.year, 4);
        break;
      case Field::kMonthOrMinute:  // settled by Resolve()
      case Field::kMonth:
        if (n <= 2)
          Number(t.month, n);
        else
          Text(MonthName(n == 3 ? s.short_month_names : s.full_month_names));
        break;
      case Field::kMinute:
        Number(t.minute, two);
        break;
      case Field::kDay:
        if (n <= 2)
          Number(t.day, n);
        else if (n <= 4)
          Text(WeekdayName(n == 3 ? s.short_weekday_names : s.full_weekday_names));
        else if (may_nest)
          Pattern(n == 5 ? s.short_date_pattern : s.long_date_pattern, false);
        break;
      case Field::kHour:  // settled by Resolve()
      case Field::kHour24:
        Number(t.hour, two);
        break;
      case Field::kHour12:
        Number(TwelveHour(t.hour), two);
        break;
      case Field::kSecond:
        Number(t.second, two);
        break;
      case Field::kMillisecond:
        Number(t.millisecond, std::min<std::size_t>(n, 3));
        break;
      case Field::kTimePattern:
        if (may_nest) Pattern(n == 1 ? s.short_time_pattern : s.long_time_pattern, false);
        break;
      case Field::kTimestamp:
        if (may_nest) Timestamp(false);
        break;
      case Field::kLocaleMarker:
        Text(morning ? s.morning_marker : s.afternoon_marker);
        break;
      case Field::kOwnMarker: {
        // am/pm: the first or the last two letters; a/p: one letter.
        const std::size_t half = chunk.text.size() / 2;
        Text(morning ? chunk.text.substr(0, half) : chunk.text.substr(chunk.text.size() - half));
        break;
      }
      case Field::kWeekdayName:
        Text(WeekdayName(n == 3 ? s.short_weekday_names : s.full_weekday_names));
        break;
      case Field::kEraName:
      case Field::kEraYear:
        if (s.era_formatter == nullptr)
          Text(chunk.text);
        else if (const auto era = s.era_formatter(t, EraPicture(chunk)))
          Text(*era);
        break;
      case Field::kDateSeparator:
        Text(s.date_separator);
        break;
      case Field::kTimeSeparator:
        Text(s.time_separator);
        break;
    }
  }

  void Text(std::string_view text) { out_ += text; }

  // At least `width` digits, zeros on the left.
  void Number(int value, std::size_t width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(result.ptr - digits);
    if (length < width) out_.append(width - length, '0');
    out_.append(digits, length);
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
  Expander(settings, time, text).Timestamp(false);
  CutToLength(text, kMaxTimestampLength, settings.code_page);
  return text;
}

std::string ExpandPattern(std::string_view pattern, const RegionalSettings& settings,
                          const LocalTime& time) {
  std::string text;
  Expander(settings, time, text).Pattern(pattern, true);
  return text;
}

}  // namespace kestrelmoor3
