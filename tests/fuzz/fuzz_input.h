// Turning fuzz bytes into host values: every Variant kind, arrays of any shape (explicit bounds,
// one to three dimensions, nested), texts with or without valid UTF-8. The shapes stay small so
// one input runs in microseconds; the bounds themselves are arbitrary, as a host may pass them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/variant.h"

namespace feliks::fuzzing {

// Texts a host commonly sends, so numbers, dates and flags written as text are reached often.
inline std::string ConsumeText(FuzzedDataProvider& in) {
  static const char* const kTexts[] = {
      "",     "0",     "1",          "-1",       "12,5",           "12.5",     "1e300",
      "True", "false", "31.12.2026", "10:00:00", "Товар",          "Ёё\t\r\n", "9999999999",
      "0000", "30",    "PortNumber", "Model",    "DebugLogEnabled"};
  if (in.ConsumeBool())
    return kTexts[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTexts) - 1)];
  return in.ConsumeRandomLengthString(300);
}

inline std::int32_t ConsumeBoundLower(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-1, 1)
                          : in.ConsumeIntegral<std::int32_t>();
}

Variant ConsumeVariant(FuzzedDataProvider& in, int depth = 0);

// An array of 1 to 3 dimensions, at most 8 elements a dimension.
inline Variant ConsumeArray(FuzzedDataProvider& in, int depth) {
  std::vector<ArrayBound> bounds(in.ConsumeIntegralInRange<std::size_t>(1, 3));
  for (ArrayBound& b : bounds) {
    b.lower = ConsumeBoundLower(in);
    b.count = in.ConsumeIntegralInRange<std::int32_t>(0, bounds.size() == 1 ? 8 : 5);
  }
  VariantArray array;
  try {
    array = VariantArray(std::move(bounds));
  } catch (const VariantError&) {
    return Variant();  // bounds no array can have: the host cannot pass them either
  }
  for (Variant& v : array.Elements()) v = ConsumeVariant(in, depth + 1);
  return Variant(std::move(array));
}

inline Variant ConsumeVariant(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, depth < 3 ? 13 : 11)) {
    case 0:
      return Variant();
    case 1:
      return Variant::Null();
    case 2:
      return Variant(in.ConsumeIntegral<std::int16_t>());
    case 3:
      return Variant(in.ConsumeIntegral<std::int32_t>());
    case 4:
      return Variant(in.ConsumeIntegralInRange<std::int32_t>(-2, 20));
    case 5:
      return Variant(in.ConsumeFloatingPoint<float>());
    case 6:
      return Variant(in.ConsumeFloatingPoint<double>());
    case 7:
      return Variant(Currency{in.ConsumeIntegral<std::int64_t>()});
    case 8:
      return Variant(OleDate{in.ConsumeFloatingPoint<double>()});
    case 9:
      return Variant(ConsumeText(in));
    case 10:
      return Variant(in.ConsumeBool());
    case 11:
      return Variant(in.ConsumeIntegral<std::uint8_t>());
    default:
      return ConsumeArray(in, depth);
  }
}

}  // namespace feliks::fuzzing
