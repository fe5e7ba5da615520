/*
 * Formats an OleDate as text by a pattern of letter runs. FormatDatePattern decodes the UTF-8
 * pattern into code points, and a DateWriter walks it token by token. Quoted text and non-letters
 * are copied, with "/" and ":" replaced by the locale's separators. Each run of one Latin letter,
 * in any case, becomes a date or time part. Before the walk, the whole pattern is scanned once for
 * am/pm or a/p, so hours print on a 12-hour clock even where the marker comes after them.
 * TranslateCyrillicDatePattern is a separate first step that rewrites Cyrillic pattern letters
 * into the Latin ones the writer reads.
 */
#include "templates/date_format.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "core/ole_date.h"
#include "core/text.h"

namespace feliks::templates {

namespace {

struct Names {
  std::array<std::string_view, 12> shortMonths;
  std::array<std::string_view, 12> longMonths;
  std::array<std::string_view, 7> shortDays;  // Monday first
  std::array<std::string_view, 7> longDays;
};

const Names& NamesFor(const Locale& locale) {
  static const Names russian{
      {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"},
      {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь",
       "Октябрь", "Ноябрь", "Декабрь"},
      {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"},
      {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"}};
  static const Names english{
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
      {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}};
  // Only the date order picks the names: DayMonthYear gives Russian, and MonthDayYear and
  // YearMonthDay give English.
  return locale.dateOrder == DateOrder::DayMonthYear ? russian : english;
}

// Zero-pads on the left to `width` and never cuts: Pad(7, 2) is "07" and Pad(2024, 2) stays
// "2024".
std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// Only ASCII a to z change. It serves case-insensitive comparisons of pattern letters and of ASCII
// words.
char Upper(char32_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool IsLatinLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool StartsWithNoCase(std::u32string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Upper(s[i]) != Upper(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// Splits the date into parts once, at construction. It then appends to `out_` while two pieces of
// state carry from token to token: the 12-hour switch and the last letter seen. Format moves
// `out_` out, so each writer serves one call.
class DateWriter {
 public:
  DateWriter(OleDate date, const Locale& locale)
      : date_(date), parts_(SplitOleDate(date)), locale_(locale), names_(NamesFor(locale)) {}

  std::string Format(std::u32string_view pattern) {
    // This is set before any token is written, so in "hh:nn am/pm" the hour already follows the
    // 12-hour clock.
    twelveHour_ = HasAmPm(pattern);
    std::size_t i = 0;
    while (i < pattern.size()) i = Token(pattern, i);
    return std::move(out_);
  }

 private:
  static bool HasAmPm(std::u32string_view p) {
    for (std::size_t i = 0; i < p.size(); ++i)
      if (StartsWithNoCase(p.substr(i), "am/pm") || StartsWithNoCase(p.substr(i), "a/p"))
        return true;
    return false;
  }

  // Counts the letters at `i` that are equal ignoring case: for "dDmm" at 0 the run is 2.
  std::size_t RunLength(std::u32string_view p, std::size_t i) const {
    std::size_t n = 1;
    while (i + n < p.size() && Upper(p[i + n]) == Upper(p[i])) ++n;
    return n;
  }

  // Joins parts with a separator (built with += : GCC 12 warns falsely on string + char).
  static std::string Join(std::initializer_list<std::string> parts, char separator) {
    std::string out;
    for (const auto& part : parts) {
      if (!out.empty()) out += separator;
      out += part;
    }
    return out;
  }
  // Day-month-year is the default branch. For example, 5 March 2024 with '.' gives "05.03.2024".
  std::string ShortDate() const {
    const char s = locale_.dateSeparator;
    const std::string d = Pad(parts_.day, 2), m = Pad(parts_.month, 2), y = Pad(parts_.year, 4);
    switch (locale_.dateOrder) {
      case DateOrder::MonthDayYear:
        return Join({m, d, y}, s);
      case DateOrder::YearMonthDay:
        return Join({y, m, d}, s);
      default:
        return Join({d, m, y}, s);
    }
  }
  // The day has no padding and the month is the full name from the table, e.g. "5 March 2024".
  std::string LongDate() const {
    return Join({std::to_string(parts_.day), std::string(names_.longMonths[parts_.month - 1]),
                 Pad(parts_.year, 4)},
                ' ');
  }
  std::string Hour(int width) const {
    int h = parts_.hour;
    // Maps 0 to 12, 13 to 1 and keeps 12 as 12.
    if (twelveHour_) h = h % 12 == 0 ? 12 : h % 12;
    return Pad(h, width);
  }
  // Uses the hour as stored, so t and tt stay on the 24-hour clock even when the pattern has
  // am/pm.
  std::string ShortTime() const {
    return Join({Pad(parts_.hour, 2), Pad(parts_.minute, 2)}, locale_.timeSeparator);
  }
  std::string LongTime() const {
    return Join({Pad(parts_.hour, 2), Pad(parts_.minute, 2), Pad(parts_.second, 2)},
                locale_.timeSeparator);
  }
  // At exactly midnight this is false, so "c" prints the date alone.
  bool HasTime() const {
    return parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0 || parts_.millisecond != 0;
  }

  // Writes the token at `i` and answers where the next one starts.
  std::size_t Token(std::u32string_view p, std::size_t i) {
    const char32_t c = p[i];
    if (c == '"' || c == '\'') {
      // A quote runs to the next quote of the same kind. Without one, the rest of the pattern is
      // copied, and end + 1 passes the pattern's size, which ends the loop in Format.
      std::size_t end = p.find(c, i + 1);
      if (end == std::u32string_view::npos) end = p.size();
      for (std::size_t k = i + 1; k < end; ++k) text::AppendUtf8(out_, p[k]);
      return end + 1;
    }
    if (!IsLatinLetter(c)) {
      if (c == '/') {
        out_ += locale_.dateSeparator;
      } else if (c == ':') {
        out_ += locale_.timeSeparator;
      } else {
        text::AppendUtf8(out_, c);
      }
      return i + 1;
    }
    char token = Upper(c);
    // An M run right after an H run means minutes. Since only letters update lastToken_, the ":"
    // in "hh:mm" does not break the link. A first M is always a month because lastToken_ starts at
    // 0.
    if (token == 'M' && lastToken_ == 'H') token = 'N';
    lastToken_ = token;
    const std::size_t n = RunLength(p, i);
    // Letter may use fewer characters than the run holds, and what is left starts a new token.
    return i + Letter(token, c, n, p.substr(i));
  }

  // Writes a letter token; `n` is the length of its run. Answers the characters used.
  std::size_t Letter(char token, char32_t original, std::size_t n, std::u32string_view rest) {
    const int dow = DayOfWeek(date_) - 1;
    switch (token) {
      case 'D':
        if (n <= 2)
          out_ += Pad(parts_.day, static_cast<int>(n));
        else if (n == 3)
          out_ += names_.shortDays[dow];
        else if (n == 4)
          out_ += names_.longDays[dow];
        else if (n == 5)
          out_ += ShortDate();
        else
          out_ += LongDate();
        // Runs of more than six d's use six: "ddddddd" writes the long date and then the day
        // without padding for the seventh d.
        return std::min<std::size_t>(n, 6);
      case 'M':
        if (n <= 2)
          out_ += Pad(parts_.month, static_cast<int>(n));
        else if (n == 3)
          out_ += names_.shortMonths[parts_.month - 1];
        else
          out_ += names_.longMonths[parts_.month - 1];
        return std::min<std::size_t>(n, 4);
      case 'Y':
        // With two letters or fewer, the year is cut to two digits: 2005 gives "05". Longer runs
        // are all used up and give four digits.
        out_ += n <= 2 ? Pad(parts_.year % 100, 2) : Pad(parts_.year, 4);
        return n;
      case 'H':
        out_ += Hour(n >= 2 ? 2 : 1);
        return std::min<std::size_t>(n, 2);
      case 'N':
        out_ += Pad(parts_.minute, n >= 2 ? 2 : 1);
        return std::min<std::size_t>(n, 2);
      case 'S':
        out_ += Pad(parts_.second, n >= 2 ? 2 : 1);
        return std::min<std::size_t>(n, 2);
      case 'Z':
        // Three digits need "zzz" or more. "zz" writes millisecond 7 as "7" and uses both letters.
        out_ += Pad(parts_.millisecond, n >= 3 ? 3 : 1);
        return std::min<std::size_t>(n, 3);
      case 'T':
        out_ += n >= 2 ? LongTime() : ShortTime();
        return std::min<std::size_t>(n, 2);
      case 'C':
        out_ += ShortDate();
        if (HasTime()) {
          out_ += ' ';
          out_ += LongTime();
        }
        return 1;
      case 'A':
        return AmPm(rest);
      // Letters with no meaning here, such as the q that comes from a translated к, are copied
      // with the case they were written in, one at a time.
      default:
        text::AppendUtf8(out_, original);
        return 1;
    }
  }

  // `rest` starts at the letter a. Each branch answers how many characters it used up.
  std::size_t AmPm(std::u32string_view rest) {
    const bool pm = parts_.hour >= 12;
    if (StartsWithNoCase(rest, "am/pm")) {
      // The case of the pattern's letters is the case of the output.
      std::u32string_view word = pm ? rest.substr(3, 2) : rest.substr(0, 2);
      for (char32_t ch : word) text::AppendUtf8(out_, ch);
      return 5;
    }
    if (StartsWithNoCase(rest, "a/p")) {
      text::AppendUtf8(out_, pm ? rest[2] : rest[0]);
      return 3;
    }
    // "ampm" writes capitals but does not switch the hours, because HasAmPm only looks for the
    // forms with a slash.
    if (StartsWithNoCase(rest, "ampm")) {
      out_ += pm ? "PM" : "AM";
      return 4;
    }
    // A lone a that starts no marker is copied as it is.
    text::AppendUtf8(out_, rest[0]);
    return 1;
  }

  OleDate date_;
  DateTimeParts parts_;
  const Locale& locale_;
  const Names& names_;
  bool twelveHour_ = false;
  char lastToken_ = 0;
  std::string out_;
};

std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  // DecodeOne advances `pos` past each code point it reads.
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(text::DecodeOne(utf8, pos));
  return out;
}

}  // namespace

std::string TranslateCyrillicDatePattern(std::string_view pattern) {
  // The two tables match by position, eight code points each. Lowercase м becomes n (minutes) and
  // capital М becomes M (months), so "дд.ММ.гггг чч:мм" becomes "dd.MM.yyyy hh:nn".
  static const std::u32string_view from = U"дМкгчЧмс";
  static const std::u32string_view to = U"dMqyhHns";
  std::string out;
  for (std::size_t pos = 0; pos < pattern.size();) {
    char32_t c = text::DecodeOne(pattern, pos);
    const auto at = from.find(c);
    text::AppendUtf8(out, at == std::u32string_view::npos ? c : to[at]);
  }
  return out;
}

std::string FormatDatePattern(std::string_view pattern, OleDate date, const Locale& locale) {
  return DateWriter(date, locale).Format(Decode(pattern));
}

}  // namespace feliks::templates
