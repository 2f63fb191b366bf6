#include "posix_locale.h"

#include <algorithm>
#include <vector>

#include "locale_items.h"

namespace kestrelmoor3 {
namespace {

// One piece of a strftime format: a conversion or literal text.
struct Piece {
  // The conversion character, or kLiteral. A conversion with a flag or a
  // width is kUnreadable: it counts as a conversion but has no meaning here;
  // only glibc's "-" flag on %d, %m, %H and %I is read (see `unpadded`).
  char conversion = kLiteral;
  std::string literal;
  // The "-" flag: the number without its leading zero.
  bool unpadded = false;

  static constexpr char kLiteral = '\0';
  static constexpr char kUnreadable = '?';
};

using Pieces = std::vector<Piece>;

void AppendLiteral(Pieces& pieces, std::string_view text) {
  if (text.empty()) return;
  if (pieces.empty() || pieces.back().conversion != Piece::kLiteral) pieces.push_back({});
  pieces.back().literal += text;
}

// Splits `format` into pieces; %D, %F, %T, %R and %r (`ampm_format`, which
// may not use %r itself) are replaced by their own pieces.
void Split(std::string_view format, std::string_view ampm_format, bool r_allowed, Pieces& pieces) {
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    AppendLiteral(pieces, format.substr(i, percent - i));
    if (percent == std::string_view::npos) return;
    i = percent + 1;
    const std::size_t flags_start = i;
    while (i < format.size() &&
           std::string_view("-_0^#").find(format[i]) != std::string_view::npos) {
      ++i;
    }
    const std::string_view flags = format.substr(flags_start, i - flags_start);
    const std::size_t width_start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    const bool has_width = i > width_start;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i == format.size()) {
      pieces.push_back({Piece::kUnreadable, {}});
      return;
    }
    const char conversion = format[i++];
    if (flags == "-" && !has_width &&
        std::string_view("dmHI").find(conversion) != std::string_view::npos) {
      pieces.push_back({conversion, {}, true});
      continue;
    }
    if (!flags.empty() || has_width) {
      pieces.push_back({Piece::kUnreadable, {}});
      continue;
    }
    switch (conversion) {
      case '%':
        AppendLiteral(pieces, "%");
        break;
      case 'D':
        Split("%m/%d/%y", {}, false, pieces);
        break;
      case 'F':
        Split("%Y-%m-%d", {}, false, pieces);
        break;
      case 'T':
        Split("%H:%M:%S", {}, false, pieces);
        break;
      case 'R':
        Split("%H:%M", {}, false, pieces);
        break;
      case 'r':
        if (r_allowed)
          Split(ampm_format, {}, false, pieces);
        else
          pieces.push_back({Piece::kUnreadable, {}});
        break;
      default:
        pieces.push_back({conversion, {}});
    }
  }
}

Pieces Read(std::string_view format, std::string_view ampm_format) {
  Pieces pieces;
  Split(format, ampm_format, true, pieces);
  return pieces;
}

bool IsConversion(const Piece& piece) {
  return piece.conversion != Piece::kLiteral;
}

// Literal text in quotes, so that the pattern copies it as it stands.
std::string Quoted(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return '"' + std::string(text) + '"';
  if (text.find('\'') == std::string_view::npos) return '\'' + std::string(text) + '\'';
  // Both quote characters: each double quote goes in single quotes.
  std::string quoted;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t quote = std::min(text.find('"', start), text.size());
    if (quote > start) quoted += '"' + std::string(text.substr(start, quote - start)) + '"';
    if (quote < text.size()) quoted += "'\"'";
    start = quote + 1;
  }
  return quoted;
}

std::optional<std::string_view> DateToken(const Piece& piece) {
  if (piece.unpadded) {
    if (piece.conversion == 'd') return "d";
    if (piece.conversion == 'm') return "m";
    return std::nullopt;
  }
  switch (piece.conversion) {
    case 'Y':
      return "yyyy";
    case 'y':
      return "yy";
    case 'm':
      return "mm";
    case 'd':
      return "dd";
    case 'e':
      return "d";
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ShortDatePattern(const Pieces& pieces) {
  std::string pattern;
  char previous_letter = 0;  // of a token that ends the pattern so far
  for (const Piece& piece : pieces) {
    if (!IsConversion(piece)) {
      pattern += Quoted(piece.literal);
      previous_letter = 0;
      continue;
    }
    const std::optional<std::string_view> token = DateToken(piece);
    if (!token) return std::nullopt;
    // Two tokens of one letter would read as one longer token.
    if (token->front() == previous_letter) pattern += "\"\"";
    pattern += *token;
    previous_letter = token->front();
  }
  return pattern;
}

// The one byte between the first two conversions; nothing when they touch or
// there are fewer than two; a longer text is no separator.
std::optional<std::string> DateSeparator(const Pieces& pieces) {
  const auto first = std::find_if(pieces.begin(), pieces.end(), IsConversion);
  if (first == pieces.end()) return "";
  const auto second = std::find_if(first + 1, pieces.end(), IsConversion);
  if (second == pieces.end() || second == first + 1) return "";
  const std::string& between = (first + 1)->literal;
  if (between.size() != 1) return std::nullopt;
  return between;
}

bool IsHour(const Piece& piece) {
  return piece.conversion == 'H' || piece.conversion == 'k' || piece.conversion == 'I' ||
         piece.conversion == 'l';
}

// `item` is the clock, the hour's leading zero, the marker position or the
// time separator: AnswerLocaleItem asks for no other.
std::optional<std::string> TimeItem(const Pieces& pieces, std::uint32_t item) {
  const auto hour = std::find_if(pieces.begin(), pieces.end(), IsHour);
  if (hour == pieces.end()) return std::nullopt;
  const char h = hour->conversion;
  if (item == locale_item::kClock) return h == 'I' || h == 'l' ? "0" : "1";
  if (item == locale_item::kHourLeadingZero) {
    return (h == 'H' || h == 'I') && !hour->unpadded ? "1" : "0";
  }
  if (item == locale_item::kMarkerPosition) {
    const bool marker_first = std::any_of(pieces.begin(), hour, [](const Piece& piece) {
      return piece.conversion == 'p' || piece.conversion == 'P';
    });
    return marker_first ? "1" : "0";
  }
  // The time separator.
  const auto next = hour + 1;
  if (next == pieces.end()) return std::nullopt;
  if (next->conversion == 'M') return "";
  if (IsConversion(*next) || next + 1 == pieces.end() || (next + 1)->conversion != 'M' ||
      next->literal.size() != 1) {
    return std::nullopt;
  }
  return next->literal;
}

// The character sets of the C library that the pattern reader must know by
// their Windows numbers: those whose characters can be longer than one byte.
std::uint32_t CodePageOf(std::string_view codeset) {
  struct Known {
    std::string_view codeset;
    std::uint32_t code_page;
  };
  static constexpr Known kKnown[] = {
      {"UTF-8", 65001},  {"SHIFT_JIS", 932},  {"SJIS", 932},     {"CP932", 932},
      {"GBK", 936},      {"CP936", 936},      {"GB2312", 20936}, {"GB18030", 54936},
      {"BIG5", 950},     {"BIG5-HKSCS", 950}, {"CP949", 949},    {"EUC-KR", 51949},
      {"EUC-JP", 20932}, {"JOHAB", 1361},
  };
  for (const Known& known : kKnown) {
    if (known.codeset == codeset) return known.code_page;
  }
  return 0;
}

bool HasNoRegionalSettings(std::string_view locale_name) {
  return locale_name.empty() || locale_name == "C" || locale_name == "POSIX" ||
         locale_name.substr(0, 2) == "C.";
}

}  // namespace

std::optional<std::string> AnswerLocaleItem(const PosixTimeLocale& locale, std::uint32_t item) {
  if (HasNoRegionalSettings(locale.name)) return std::nullopt;

  if (item >= locale_item::kFirstFullMonthName && item < locale_item::kFirstFullMonthName + 12) {
    return locale.full_month_names[item - locale_item::kFirstFullMonthName];
  }
  if (item >= locale_item::kFirstShortMonthName && item < locale_item::kFirstShortMonthName + 12) {
    return locale.short_month_names[item - locale_item::kFirstShortMonthName];
  }
  // The weekday items start at Monday, the C library's names at Sunday.
  if (item >= locale_item::kFirstFullWeekdayName && item < locale_item::kFirstFullWeekdayName + 7) {
    return locale.full_weekday_names[(item - locale_item::kFirstFullWeekdayName + 1) % 7];
  }
  if (item >= locale_item::kFirstShortWeekdayName &&
      item < locale_item::kFirstShortWeekdayName + 7) {
    return locale.short_weekday_names[(item - locale_item::kFirstShortWeekdayName + 1) % 7];
  }

  switch (item) {
    case locale_item::kShortDatePattern:
      return ShortDatePattern(Read(locale.date_format, locale.time_format_ampm));
    case locale_item::kDateSeparator:
      return DateSeparator(Read(locale.date_format, locale.time_format_ampm));
    case locale_item::kClock:
    case locale_item::kHourLeadingZero:
    case locale_item::kMarkerPosition:
    case locale_item::kTimeSeparator:
      return TimeItem(Read(locale.time_format, locale.time_format_ampm), item);
    case locale_item::kMorningMarker:
      return locale.morning_marker;
    case locale_item::kAfternoonMarker:
      return locale.afternoon_marker;
    case locale_item::kCalendarType:
      return "1";
    case locale_item::kCodePage:
      return std::to_string(CodePageOf(locale.codeset));
    default:
      return std::nullopt;  // the long date pattern among them
  }
}

std::uint16_t PrimaryLanguageOfLocale(std::string_view locale_name) {
  const std::string_view language = locale_name.substr(0, locale_name.find_first_of("_.@"));
  if (language == "zh") return kLanguageChinese;
  if (language == "ja") return kLanguageJapanese;
  if (language == "ko") return kLanguageKorean;
  return 0;
}

}  // namespace kestrelmoor3
