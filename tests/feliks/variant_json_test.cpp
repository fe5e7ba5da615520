/*
 * Checks the conversion between Variant and JSON text: VariantToJsonText writes a Variant and
 * ParseVariantJson reads it back. Round-trip cases check the exact text where one is given, then
 * kind, value and float bits through ExpectSame. int32, double, string, bool, null and zero-based
 * lists are written as plain JSON; other kinds become single-key tagged objects. Further tests
 * cover lenient input forms, error messages carrying JSON paths, seeded random values, mangled
 * text, deep nesting and invalid UTF-8 on output.
 */
#include "host/variant_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/ole_date.h"

namespace feliks::host {
namespace {

// Kind, value and (for floats) the exact bits must survive Variant -> text -> Variant.
void ExpectSame(const Variant& a, const Variant& b) {
  // Kinds are compared with ASSERT first, so a mismatch stops before an accessor of the wrong kind
  // is called.
  ASSERT_EQ(a.Kind(), b.Kind()) << VariantToJsonText(a) << " vs " << VariantToJsonText(b);
  // Double, Single and Date values are compared by their bits, so -0.0 differs from 0.0 and NaN
  // matches itself; == would miss both.
  if (a.Kind() == VarKind::Double) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.AsDouble()),
              std::bit_cast<std::uint64_t>(b.AsDouble()))
        << VariantToJsonText(a);
  } else if (a.Kind() == VarKind::Single) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.AsSingle()),
              std::bit_cast<std::uint32_t>(b.AsSingle()));
  } else if (a.Kind() == VarKind::Date) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.AsDate().days),
              std::bit_cast<std::uint64_t>(b.AsDate().days))
        << VariantToJsonText(a);
  } else if (a.Kind() == VarKind::Array) {
    // Arrays must have equal bounds, then equal elements compared recursively in storage order.
    const auto& x = a.AsArray();
    const auto& y = b.AsArray();
    ASSERT_EQ(x.Bounds(), y.Bounds());
    for (std::size_t i = 0; i < x.Size(); ++i) ExpectSame(x.Elements()[i], y.Elements()[i]);
  } else {
    EXPECT_TRUE(a == b) << VariantToJsonText(a);
  }
}

// Each bound is {lower, count}. Elements are numbered 0, 1, 2… in storage order, so the expected
// texts show the layout: {{0, 3}, {0, 2}} gives 3 columns by 2 rows, written as [[0,1,2],[3,4,5]].
Variant Bounded(std::vector<ArrayBound> bounds) {
  VariantArray array(std::move(bounds));
  std::int32_t n = 0;
  for (auto& e : array.Elements()) e = Variant(n++);
  return Variant(std::move(array));
}

struct RoundTripCase {
  const char* name;
  Variant value;
  const char* text;  // the expected JSON text, or nullptr when only the round trip matters
};

std::vector<RoundTripCase> RoundTripCases() {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Currency holds ten-thousandths: 123400 is written "12.34" and -5 is "-0.0005". A whole double
  // keeps its ".0", as in "5.0", so it is read back as a Double, not an int32. A zero-based
  // two-dimensional array uses the "table" form only when it has rows. With none, the column count
  // cannot be shown that way, so it falls back to "array" plus "bounds", as every non-zero lower
  // bound does.
  return {
      {"empty", Variant(), R"({"empty":true})"},
      {"null", Variant::Null(), "null"},
      {"int16", Variant(std::int16_t{-32768}), R"({"int16":-32768})"},
      {"int32", Variant(std::int32_t{2147483647}), "2147483647"},
      {"int32_min", Variant(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
      {"single", Variant(1.1f), nullptr},
      {"single_inf", Variant(static_cast<float>(-kInf)), R"({"single":"-Infinity"})"},
      {"double", Variant(0.1), "0.1"},
      {"double_integral", Variant(5.0), "5.0"},
      {"double_negative_zero", Variant(-0.0), "-0.0"},
      {"double_tiny", Variant(std::numeric_limits<double>::denorm_min()), nullptr},
      {"double_max", Variant(std::numeric_limits<double>::max()), nullptr},
      {"double_nan", Variant(kNaN), R"({"double":"NaN"})"},
      {"double_inf", Variant(kInf), R"({"double":"Infinity"})"},
      {"currency", Variant(Currency{123400}), R"({"currency":"12.34"})"},
      {"currency_negative", Variant(Currency{-5}), R"({"currency":"-0.0005"})"},
      {"currency_min", Variant(Currency{std::numeric_limits<std::int64_t>::min()}),
       R"({"currency":"-922337203685477.5808"})"},
      {"currency_max", Variant(Currency{std::numeric_limits<std::int64_t>::max()}), nullptr},
      {"date", Variant(MakeOleDate(2026, 12, 12, 10, 0, 0)), R"({"date":"2026-12-12T10:00:00"})"},
      {"date_ms", Variant(*MakeOleDate(DateTimeParts{2026, 1, 2, 3, 4, 5, 678})),
       R"({"date":"2026-01-02T03:04:05.678"})"},
      {"date_before_1899", Variant(MakeOleDate(1800, 5, 6, 12, 30, 0)), nullptr},
      {"date_not_whole_ms", Variant(OleDate{46368.123456789}), nullptr},
      {"date_out_of_calendar", Variant(OleDate{1e9}), nullptr},
      {"string", Variant("Хлеб \"Бородинский\"\n"), R"("Хлеб \"Бородинский\"\n")"},
      {"string_empty", Variant(""), R"("")"},
      {"bool", Variant(true), "true"},
      {"byte", Variant(std::uint8_t{255}), R"({"byte":255})"},
      {"list", Variant(VariantArray::FromList({Variant(1), Variant("a"), Variant::Null()})),
       R"([1,"a",null])"},
      {"list_empty", Variant(VariantArray::FromList({})), "[]"},
      {"list_nested",
       Variant(VariantArray::FromList({Variant(VariantArray::FromList({Variant()}))})),
       R"([[{"empty":true}]])"},
      {"list_lower_1", Bounded({{1, 2}}), R"({"array":[0,1],"bounds":[[1,2]]})"},
      {"table", Bounded({{0, 3}, {0, 2}}), R"({"table":[[0,1,2],[3,4,5]]})"},
      {"table_no_rows", Bounded({{0, 3}, {0, 0}}), R"({"array":[],"bounds":[[0,3],[0,0]]})"},
      {"table_no_columns", Bounded({{0, 0}, {0, 2}}), R"({"table":[[],[]]})"},
      {"two_dims_bounded", Bounded({{-1, 2}, {5, 1}}),
       R"({"array":[[0,1]],"bounds":[[-1,2],[5,1]]})"},
      {"three_dims", Bounded({{0, 2}, {0, 2}, {1, 2}}),
       R"({"array":[[[0,1],[2,3]],[[4,5],[6,7]]],"bounds":[[0,2],[0,2],[1,2]]})"},
      {"no_dims", Variant(VariantArray(std::vector<ArrayBound>{})), R"({"array":[],"bounds":[]})"},
  };
}

class VariantJsonRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The exact text is checked only when the case gives one; the parse back is always checked.
TEST_P(VariantJsonRoundTrip, KeepsKindAndValue) {
  const auto& c = GetParam();
  const std::string text = VariantToJsonText(c.value);
  if (c.text != nullptr) {
    EXPECT_EQ(text, c.text);
  }
  ExpectSame(c.value, ParseVariantJson(text));
}

// Each instance is named after its case, as in
// AllKinds/VariantJsonRoundTrip.KeepsKindAndValue/currency.
INSTANTIATE_TEST_SUITE_P(AllKinds, VariantJsonRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// At(0, 1) is column 0 of row 1, so it is "Молоко". Both upper bounds are 1: two columns and two
// rows from 0.
TEST(VariantJson, TableIsIndexedColumnThenRow) {
  // A host table row is one inner list: cell [column, row].
  const Variant v = ParseVariantJson(R"({"table":[["Хлеб", 1], ["Молоко", 2]]})");
  const auto& a = v.AsArray();
  EXPECT_EQ(a.At(0, 1).AsString(), "Молоко");
  EXPECT_EQ(a.At(1, 0).AsInt32(), 1);
  EXPECT_EQ(a.Upper(0), 1);
  EXPECT_EQ(a.Upper(1), 1);
}

// 12.34 becomes Currency 123400, and 7 becomes 70000. A date may leave out seconds or the time. A
// number given as a date is taken as OLE days. An array without bounds is a zero-based list. "1e3"
// is read as the Double 1000.0.
TEST(VariantJson, ConvenientInputForms) {
  struct Case {
    const char* text;
    Variant expected;
  };
  const Case cases[] = {
      {R"({"currency": 12.34})", Variant(Currency{123400})},
      {R"({"currency": 7})", Variant(Currency{70000})},
      {R"({"currency": "-0.5"})", Variant(Currency{-5000})},
      {R"({"double": 5})", Variant(5.0)},
      {R"({"int32": 5})", Variant(5)},
      {R"({"date": "2026-12-12"})", Variant(MakeOleDate(2026, 12, 12))},
      {R"({"date": "2026-12-12 10:30"})", Variant(MakeOleDate(2026, 12, 12, 10, 30, 0))},
      {R"({"date": 2.5})", Variant(OleDate{2.5})},
      {R"({"array": [1, 2]})", Variant(VariantArray::FromList({Variant(1), Variant(2)}))},
      {"1e3", Variant(1000.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectSame(c.expected, ParseVariantJson(c.text));
  }
}

// An untagged integer past int32, such as 5000000000, is refused rather than widened. For the
// element limit, 1000 × 1001 = 1,001,000 elements is just over 1,000,000. Messages name the place
// with a path such as "$[1]" or "$.table[1]".
TEST(VariantJson, BadInputGivesClearError) {
  struct Case {
    const char* text;
    const char* fragment;  // part of the message the user needs to see
  };
  const Case cases[] = {
      {"[1, 2", "JSON:"},
      {"1e999", "JSON: number overflow"},
      {"", "JSON:"},
      {"{\"empty\":true} x", "JSON:"},
      {"5000000000", "does not fit a 32-bit integer"},
      {"[1, -5000000000]", "$[1]"},
      {R"({"int16": 40000})", "$.int16: expected an integer from -32768 to 32767"},
      {R"({"byte": -1})", "$.byte"},
      {R"({"byte": 1.5})", "$.byte"},
      {R"({"currency": "12.345678"})", "at most four decimals"},
      {R"({"currency": "1,5"})", "$.currency"},
      {R"({"currency": "."})", "$.currency"},
      {R"({"currency": "99999999999999999999"})", "$.currency"},
      {R"({"currency": true})", "$.currency"},
      {R"({"date": "2026-13-01"})", "$.date: expected a date"},
      {R"({"date": "12.12.2026"})", "$.date"},
      {R"({"date": "2026-12-12T25:00"})", "$.date"},
      {R"({"single": "x"})", "$.single"},
      {R"({"money": 5})", "unknown tag \"money\""},
      // Bounds beyond the element limit are refused before the array is made.
      {R"({"array": [0], "bounds": [[0, 100000000]]})", "at most 1000000 elements"},
      {R"({"array": [], "bounds": [[0, 2147483647], [0, 2147483647]]})", "at most 1000000"},
      {R"({"array": [[0]], "bounds": [[0, 1000], [0, 1001]]})", "$.bounds: an array holds"},
      {R"({"int16": 1, "byte": 2})", "one key"},
      {R"({"object": true})", "object reference"},
      {R"({"table": [[1, 2], [3]]})", "$.table[1]: row 1 must have 2 cells"},
      {R"({"table": []})", "$.table"},
      {R"({"array": [1, 2], "bounds": [[0, 3]]})", "expected a list of 3 entries"},
      {R"({"array": [[1], [2]], "bounds": [[0, 2], [0, 2]]})", "$.array[0]"},
      {R"({"array": [], "bounds": [[0, -1]]})", "$.bounds[0][1]"},
      {R"({"array": [1], "bounds": [[2147483647, 2]]})", "upper bound"},
      {R"({"array": [1], "bounds": [[2147483647, 1]]})", "upper bound"},
      {R"({"array": [], "bounds": [[-2147483648, 0]]})", "upper bound"},
      {R"({"array": [], "bounds": [0]})", "[lower, count]"},
  };
  // Any other exception type escapes and fails the test; a text that parses is reported as
  // "accepted".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseVariantJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const VariantJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

// Random values of every kind, nested arrays with random bounds and dimensions included.
class RandomVariants {
 public:
  // A fixed seed makes every run produce the same sequence of values.
  explicit RandomVariants(unsigned seed) : rng_(seed) {}

  Variant Next(int depth = 0) {
    // Below depth 3 there are 14 choices, the last being an array; at depth 3 only 13 remain, so
    // arrays nest at most three levels.
    switch (Pick(depth < 3 ? 14 : 13)) {
      case 0:
        return Variant();
      case 1:
        return Variant::Null();
      case 2:
        // Random bits are cut to each kind's width, so floats and dates can also come out as NaN,
        // infinities, denormals or values outside any calendar.
        return Variant(static_cast<std::int16_t>(Bits()));
      case 3:
        return Variant(static_cast<std::int32_t>(Bits()));
      case 4:
        return Variant(std::bit_cast<float>(static_cast<std::uint32_t>(Bits())));
      case 5:
        return Variant(std::bit_cast<double>(Bits()));
      case 6:
        return Variant(Currency{static_cast<std::int64_t>(Bits())});
      case 7:
        return Variant(OleDate{std::bit_cast<double>(Bits())});
      case 8:
        // Unlike case 7, this gives day numbers from -700000 to 2299999, with a time fraction in
        // whole milliseconds of the 86400000 in a day.
        return Variant(
            OleDate{static_cast<double>(Pick(3000000)) - 700000 + Pick(86400000) / 86400000.0});
      case 9:
        // From zero to four copies of one letter, followed by "ё" so every string carries a
        // two-byte UTF-8 character.
        return Variant(std::string(Pick(5), static_cast<char>('a' + Pick(26))) + "ё");
      case 10:
        return Variant(Pick(2) == 1);
      case 11:
        return Variant(static_cast<std::uint8_t>(Bits()));
      case 12:
        // An integral double, which exercises the "5.0" form.
        return Variant(static_cast<double>(static_cast<std::int32_t>(Bits())));
      default:
        return Array(depth);
    }
  }

 private:
  Variant Array(int depth) {
    // From 0 to 3 dimensions, each with a lower bound of -2 to 2 and a count of 0 to 2, so empty
    // and zero-dimension arrays also occur.
    std::vector<ArrayBound> bounds(Pick(4));
    for (auto& b : bounds)
      b = {static_cast<std::int32_t>(Pick(5)) - 2, static_cast<std::int32_t>(Pick(3))};
    VariantArray array(bounds);
    for (auto& e : array.Elements()) e = Next(depth + 1);
    return Variant(std::move(array));
  }
  std::uint64_t Bits() { return rng_(); }
  // Returns a value from 0 to n - 1.
  unsigned Pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  std::mt19937_64 rng_;
};

TEST(VariantJson, RandomValuesRoundTripExactly) {
  RandomVariants values(20261212);
  for (int i = 0; i < 3000; ++i) {
    const Variant v = values.Next();
    const std::string text = VariantToJsonText(v);
    SCOPED_TRACE(text);
    const Variant back = ParseVariantJson(text);
    // NaN is only required to stay NaN of the same kind; its payload bits are not checked here.
    if (v.Kind() == VarKind::Double && std::isnan(v.AsDouble())) {
      EXPECT_TRUE(back.Kind() == VarKind::Double && std::isnan(back.AsDouble()));
    } else if (v.Kind() == VarKind::Single && std::isnan(v.AsSingle())) {
      EXPECT_TRUE(back.Kind() == VarKind::Single && std::isnan(back.AsSingle()));
    } else if (v.Kind() == VarKind::Date && std::isnan(v.AsDate().days)) {
      EXPECT_TRUE(back.Kind() == VarKind::Date && std::isnan(back.AsDate().days));
    } else if (v.IsArray()) {
      // NaN elements compare unequal; the text of the copy must be the same text.
      EXPECT_EQ(VariantToJsonText(back), text);
    } else {
      ExpectSame(v, back);
    }
  }
}

TEST(VariantJson, MangledTextIsRefusedCleanly) {
  // Cut and flipped versions of valid texts: each parses or is refused with VariantJsonError.
  RandomVariants values(7);
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string text = VariantToJsonText(values.Next());
    if (text.empty()) continue;
    // Even rounds cut the text at a random position. Odd rounds replace one character with one of
    // the 11 listed, to break structure, numbers or quoting.
    const std::size_t pos = rng() % text.size();
    if (i % 2 == 0) {
      text.resize(pos);
    } else {
      text[pos] = "{}[]\",:0-e\x01"[rng() % 11];
    }
    // Any other exception, or a crash, fails the test; both a successful parse and a
    // VariantJsonError are accepted.
    try {
      ParseVariantJson(text);
    } catch (const VariantJsonError&) {
    }
  }
}

TEST(VariantJson, DeepNestingIsRefusedNotCrashed) {
  // 10000 nested empty lists must be refused with VariantJsonError, not exhaust the stack by
  // recursing.
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_THROW(ParseVariantJson(deep), VariantJsonError);
}

TEST(VariantJson, InvalidUtf8IsReplacedOnOutput) {
  // The lone 0xFF byte is not valid UTF-8 and is written as U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(VariantToJsonText(Variant(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace feliks::host
