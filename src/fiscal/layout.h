// Line layout of the texts the driver prints itself (non-fiscal receipts, the alcohol-sale
// sub-report, the device test). Every width and cut is in characters, never bytes, so a
// Cyrillic line of 24 characters fills a 24-character receipt line exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::fiscal {

// The text without leading and trailing spaces and control characters, centred in `width`
// characters: the spare spaces are split with the smaller half before the text. A text longer
// than the width loses half its excess at the start (rounded down) and the rest at the end.
std::string CenterText(std::string_view text, int width);

// `left`, fill characters and `right`, exactly `width` characters together, with at least one
// fill character between the parts; the left part is cut, never the right one. A right part of
// `width` characters or more prints alone, cut to the width.
std::string JustifyText(std::string_view left, std::string_view right, int width, char fill);

// An amount with two decimals ("0.00") and the locale's decimal separator, rounded half away
// from zero at the second decimal.
std::string FormatAmount(Currency amount, const Locale& locale);
// A computed amount (price x quantity) with two decimals; an amount too large to be finite
// prints as "0.00".
std::string FormatMoney(double amount, const Locale& locale);
// A quantity with three decimals ("0.000") and the locale's decimal separator.
std::string FormatQuantity(double quantity, const Locale& locale);
// A number with at least `digits` decimal digits, zeros in front ("0042").
std::string FormatZeroPadded(long long value, int digits);
// "dd/mm/yy hh:nn" (the non-fiscal receipt's date line, always with "/" and ":").
std::string FormatReceiptDate(OleDate date);
// "dd.mm.yy hh:nn": points between the date's parts whatever the locale's date separator (the
// printed layout is fixed), the locale's time separator.
std::string FormatShortDateTime(OleDate date, const Locale& locale);
// "dd.mm.yyyy hh:nn:ss", points and time separator as above.
std::string FormatLongDateTime(OleDate date, const Locale& locale);

// Lines of a text split at CR LF, CR or LF; a final line break adds no empty line and an empty
// text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Pieces of `width` characters: length div width + 1 of them, so a length that is a multiple of
// the width (0 included) ends with an empty piece.
std::vector<std::string> CutIntoPieces(std::string_view text, int width);

}  // namespace feliks::fiscal
