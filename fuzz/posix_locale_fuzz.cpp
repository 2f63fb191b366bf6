// The C library's time locale read as regional settings, over arbitrary
// locale strings: D_FMT, T_FMT and T_FMT_AMPM of any bytes but zero, any names and
// markers, and locale names and character sets among those the reader tells
// apart. No query crashes; the settings built from the answers obey their own
// limits; and a short date pattern that was read shows, expanded, exactly
// what D_FMT asks for.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "locale_items.h"
#include "platform.h"
#include "posix_locale.h"
#include "regional_settings.h"
#include "timestamp.h"

using kestrelmoor3::PosixTimeLocale;
using kestrelmoor3::RegionalSettings;
using kestrelmoor3::fuzz::Require;
namespace item = kestrelmoor3::locale_item;

namespace {

constexpr std::size_t kLongestItem = 255;

constexpr std::array<std::string_view, 8> kLocaleNames = {
    "C",          "POSIX",         "C.UTF-8",     "en_US.UTF-8", "de_DE.ISO-8859-1",
    "ja_JP.SJIS", "zh_CN.GB18030", "ko_KR.EUC-KR"};
constexpr std::array<std::string_view, 7> kCodesets = {
    "UTF-8", "ISO-8859-1", "SHIFT_JIS", "GB18030", "EUC-KR", "BIG5", "EUC-JP"};
constexpr std::array<std::uint32_t, 11> kKnownCodePages = {0,   65001, 932,   936,   20936, 54936,
                                                           950, 949,   51949, 20932, 1361};

// A string as nl_langinfo() gives it: it ends at its first zero byte.
std::string CString(FuzzedDataProvider& data, std::size_t max_length) {
  std::string text = data.ConsumeRandomLengthString(max_length);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

bool IsCjk(std::string_view locale_name) {
  const std::uint16_t language = kestrelmoor3::PrimaryLanguageOfLocale(locale_name);
  return language == kestrelmoor3::kLanguageChinese ||
         language == kestrelmoor3::kLanguageJapanese || language == kestrelmoor3::kLanguageKorean;
}

std::string Digits(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// D_FMT formatted the way the translation promises, straight from the
// format: the date's numbers, the settings' names, the literal text as it
// stands. Nothing when the format has a conversion the translation refuses;
// kNotJudged when it uses %r, %T or %R, whose meaning rests on other strings.
struct Expected {
  bool judged = true;
  std::optional<std::string> text;
};

Expected FormatDate(std::string_view format, const RegionalSettings& settings,
                    const kestrelmoor3::platform::LocalTime& time, bool drop_era_letters) {
  std::string text;
  const auto month = static_cast<std::size_t>(time.month - 1);
  const auto weekday = static_cast<std::size_t>(time.weekday);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      // Chinese, Japanese and Korean patterns lose every single-byte g.
      if (!(drop_era_letters && (format[i] == 'g' || format[i] == 'G'))) text += format[i];
      continue;
    }
    // glibc's "-" flag: the day or the month without its leading zero;
    // on anything else it is refused.
    const bool unpadded = ++i < format.size() && format[i] == '-';
    if (unpadded) ++i;
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i == format.size()) return {true, std::nullopt};
    if (unpadded) {
      if (format[i] == 'd') {
        text += Digits(time.day, 1);
      } else if (format[i] == 'm') {
        text += Digits(time.month, 1);
      } else {
        return {true, std::nullopt};
      }
      continue;
    }
    switch (format[i]) {
      case 'Y':
        text += Digits(time.year, 4);
        break;
      case 'y':
        text += Digits(time.year % 100, 2);
        break;
      case 'm':
        text += Digits(time.month, 2);
        break;
      case 'd':
        text += Digits(time.day, 2);
        break;
      case 'e':
        text += Digits(time.day, 1);
        break;
      case 'b':
      case 'h':
        text += settings.short_month_names[month];
        break;
      case 'B':
        text += settings.full_month_names[month];
        break;
      case 'a':
        text += settings.short_weekday_names[weekday];
        break;
      case 'A':
        text += settings.full_weekday_names[weekday];
        break;
      case '%':
        text += '%';
        break;
      case 'D':
        text +=
            Digits(time.month, 2) + "/" + Digits(time.day, 2) + "/" + Digits(time.year % 100, 2);
        break;
      case 'F':
        text += Digits(time.year, 4) + "-" + Digits(time.month, 2) + "-" + Digits(time.day, 2);
        break;
      case 'r':
      case 'T':
      case 'R':
        return {false, std::nullopt};
      default:
        return {true, std::nullopt};
    }
  }
  return {true, text};
}

void RequireWithinLimits(const RegionalSettings& settings) {
  const auto fits = [](const std::string& text) { return text.size() <= kLongestItem; };
  Require(settings.date_separator.size() <= 1 && settings.time_separator.size() <= 1,
          "a separator is longer than one byte");
  Require(fits(settings.short_date_pattern) && fits(settings.long_date_pattern) &&
              fits(settings.morning_marker) && fits(settings.afternoon_marker),
          "a pattern or a marker is longer than 255 bytes");
  for (const auto* names : {&settings.short_month_names, &settings.full_month_names}) {
    Require(std::all_of(names->begin(), names->end(),
                        [&](const std::string& name) { return !name.empty() && fits(name); }),
            "a month name is empty or longer than 255 bytes");
  }
  for (const auto* names : {&settings.short_weekday_names, &settings.full_weekday_names}) {
    Require(std::all_of(names->begin(), names->end(),
                        [&](const std::string& name) { return !name.empty() && fits(name); }),
            "a weekday name is empty or longer than 255 bytes");
  }
  // The time patterns are composed, never read: "AMPM " or not, h or hh,
  // the minutes (and seconds), " AMPM" or not.
  const auto composed = [](std::string_view pattern, std::string_view minutes) {
    if (pattern.starts_with("AMPM ")) {
      pattern.remove_prefix(5);
    } else if (pattern.ends_with(" AMPM")) {
      pattern.remove_suffix(5);
    }
    return pattern == "h" + std::string(minutes) || pattern == "hh" + std::string(minutes);
  };
  Require(composed(settings.short_time_pattern, ":mm") &&
              composed(settings.long_time_pattern, ":mm:ss"),
          "a time pattern is not one of the composed ones");
  Require(std::find(kKnownCodePages.begin(), kKnownCodePages.end(), settings.code_page) !=
              kKnownCodePages.end(),
          "the code page is none the reader knows");
  Require(settings.era_formatter == nullptr, "eras without a calendar that has them");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  PosixTimeLocale locale;
  // The formats first: they are what the mutations should reach most.
  locale.date_format = CString(data, kLongestItem);
  locale.time_format = CString(data, kLongestItem);
  locale.time_format_ampm = CString(data, kLongestItem);
  locale.morning_marker = CString(data, kLongestItem + 1);
  locale.afternoon_marker = CString(data, kLongestItem + 1);
  for (auto* names : {&locale.short_month_names, &locale.full_month_names}) {
    for (std::string& name : *names) name = CString(data, kLongestItem + 1);
  }
  for (auto* names : {&locale.short_weekday_names, &locale.full_weekday_names}) {
    for (std::string& name : *names) name = CString(data, kLongestItem + 1);
  }
  locale.name = data.PickValueInArray(kLocaleNames);
  locale.codeset = data.PickValueInArray(kCodesets);

  // Every item the settings ask for, and the numbers around them.
  for (std::uint32_t number = 0; number < 128; ++number) {
    static_cast<void>(kestrelmoor3::AnswerLocaleItem(locale, number));
  }
  for (std::uint32_t number = 4096; number < 4112; ++number) {
    static_cast<void>(kestrelmoor3::AnswerLocaleItem(locale, number));
  }

  kestrelmoor3::LocaleSource source;
  source.query = [&locale](std::uint32_t number) {
    return kestrelmoor3::AnswerLocaleItem(locale, number);
  };
  source.primary_language = kestrelmoor3::PrimaryLanguageOfLocale(locale.name);
  const RegionalSettings settings = kestrelmoor3::BuildRegionalSettings(source);
  RequireWithinLimits(settings);

  // The pattern read from D_FMT, expanded, against D_FMT formatted directly.
  // Judged where the pattern was read at all and fits, and where the reader
  // takes D_FMT byte by byte (ASCII, or a character set without multibyte
  // characters): a stray lead byte of a multibyte set may join the quote
  // after it, which a locale's own strings never ask for.
  const std::optional<std::string> pattern =
      kestrelmoor3::AnswerLocaleItem(locale, item::kShortDatePattern);
  kestrelmoor3::platform::LocalTime time;
  time.year = data.ConsumeIntegralInRange(1601, 9999);
  time.month = data.ConsumeIntegralInRange(1, 12);
  time.day = data.ConsumeIntegralInRange(1, 31);
  time.weekday = data.ConsumeIntegralInRange(0, 6);
  const bool ascii = std::all_of(locale.date_format.begin(), locale.date_format.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const Expected expected = FormatDate(locale.date_format, settings, time, IsCjk(locale.name));
  if (locale.name.starts_with("C") || locale.name == "POSIX" || !expected.judged) return 0;
  Require(pattern.has_value() == expected.text.has_value(),
          "D_FMT is read where it should be refused, or refused where it should be read");
  if (pattern && pattern->size() <= kLongestItem && (ascii || settings.code_page == 0)) {
    Require(
        kestrelmoor3::ExpandPattern(settings.short_date_pattern, settings, time) == *expected.text,
        "the pattern read from D_FMT shows a different date");
  }
  return 0;
}
