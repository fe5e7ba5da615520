// Randomly shaped arguments for every host method: each call must end with a result (a code
// and a text on failure), never a crash, a hang or a sanitizer report.
#include <random>

#include "driver_fixture.h"

namespace feliks::fiscal::testing {
namespace {

// Builds random Variants from a seeded mt19937, so a given seed always yields the same sequence of
// arguments. Any picks a kind, Array1D and Array2D fill themselves through Any at depth + 1, and
// Plausible supplies host-like table cells.
class VariantFuzzer {
 public:
  explicit VariantFuzzer(std::uint32_t seed) : rng_(seed) {}

  Variant Any(int depth = 0) {
    // Below depth 3 Pick(14) can reach the array cases 11 to 13; from depth 3 on Pick(11) offers
    // scalars only, so nesting stops. For example, Any(0) → Array1D(0) → Any(1) → Array2D(1) →
    // Any(2) → Array1D(2) → Any(3) always returns a scalar.
    switch (Pick(depth < 3 ? 14 : 11)) {
      case 0:
        return Variant();
      case 1:
        return Variant::Null();
      case 2:
        return Variant(static_cast<std::int32_t>(Number()));
      case 3:
        // A double with a fractional half and a magnitude up to about 2e15, so integer-only
        // parsers meet a non-whole value.
        return Variant(static_cast<double>(Number()) * 1e6 + 0.5);
      case 4:
        // Scaled by 1e9; even the extreme inputs (about ±2.1e9) stay near ±2.1e18, within int64.
        return Variant(Currency{Number() * 1'000'000'000LL});
      case 5:
        return Variant(OleDate{static_cast<double>(Number())});
      case 6:
        return Variant(Text());
      case 7:
        return Variant(Pick(2) == 0);
      case 8:
        return Variant(static_cast<std::uint8_t>(Pick(256)));
      case 9:
        return Variant(static_cast<std::int16_t>(Number()));
      case 10:
        // Values near the limit of double, for any conversion to integers or money.
        return Variant(Pick(2) ? 1e308 : -1e308);
      case 11:
        return Array1D(depth);
      case 12:
        return Array2D(depth);
      default:
        // A zero-length array whose lower bound is -1, 0 or 1, so code that assumes index 0 or 1
        // meets an empty range.
        return Variant(VariantArray({ArrayBound{Pick(3) - 1, 0}}));  // empty
    }
  }

  Variant Array1D(int depth) {
    // Zero to seven elements; an empty list is as likely as any other size.
    std::vector<Variant> values(static_cast<std::size_t>(Pick(8)));
    for (Variant& v : values) v = Any(depth + 1);
    return Variant(VariantArray::FromList(std::move(values)));
  }

  Variant Array2D(int depth) {
    // Lower bounds of -1, 0 or 1, up to 20 rows and up to 3 columns, either of which may be zero,
    // so the table can be empty in either dimension.
    VariantArray table({ArrayBound{Pick(3) - 1, Pick(21)}, ArrayBound{Pick(3) - 1, Pick(4)}});
    // Two cells in three are plausible and one in three is any Variant, often nested further.
    for (Variant& v : table.Elements()) v = Pick(3) == 0 ? Any(depth + 1) : Plausible();
    return Variant(std::move(table));
  }

  // Cells that look like a host's, so rows get past the first checks now and then.
  Variant Plausible() {
    switch (Pick(4)) {
      case 0:
        return Variant(static_cast<std::int32_t>(Pick(6)));
      case 1:
        return Variant(Currency{static_cast<std::int64_t>(Pick(100000)) * 100});
      case 2:
        return Variant(Text());
      default:
        return Variant(static_cast<double>(Pick(5)));
    }
  }

  // Returns 0 to n - 1; n must be positive.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

 private:
  std::int64_t Number() {
    static const std::int64_t kEdges[] = {
        0, 1, -1, 99, 100, 255, 256, -2147483647 - 1, 2147483647, 1000000007};
    // One time in three, a random 32-bit value moved into [-2^31, 2^31); otherwise one of the edge
    // values, including the int32 limits.
    return Pick(3) == 0 ? static_cast<std::int64_t>(rng_()) - (1LL << 31)
                        : kEdges[Pick(static_cast<int>(std::size(kEdges)))];
  }
  std::string Text() {
    static const char* kTexts[] = {"",           "Товар",      "12,5",
                                   "True",       "\t\r\n",     "ЁЖЗ",
                                   "9999999999", "31.12.2026", std::string(300, 'W').c_str()};
    const int i = Pick(static_cast<int>(std::size(kTexts)));
    return i == 8 ? std::string(300, 'W') : std::string(kTexts[i]);
  }

  std::mt19937 rng_;
};

// Uses DriverTest unchanged; the fixture is named for the test group.
class Robustness : public DriverTest {};

TEST_F(Robustness, RandomArgumentsToEveryMethodEndWithAResult) {
  // A fixed seed keeps every run's arguments the same, so a failure repeats.
  VariantFuzzer fuzz(20261212);
  for (int round = 0; round < 12; ++round) {
    for (const char* method : kFiscalMethods) {
      // Mostly argument lists (InData as the host sends it), sometimes anything at all.
      const Variant in = fuzz.Pick(4) == 0 ? fuzz.Any() : fuzz.Array1D(0);
      const framework::InvokeResult r =
          driver_->CallMethod(method, {in, Variant(), Variant(std::int32_t{0})});
      // The status tells only that the call returned; a failed operation must show up as a false
      // result, not as a failed invocation.
      ASSERT_EQ(r.status, framework::status::kOk) << method;
      ASSERT_EQ(r.result.Kind(), VarKind::Bool) << method;
      if (!r.result.AsBool()) {
        // The out parameter starts empty and is read back from the second slot; on failure it must
        // hold a nonzero code and a non-empty text.
        const Variant& out = r.params[1];
        ASSERT_TRUE(out.IsArray()) << method;
        EXPECT_GE(out.AsArray().Size(), 2u) << method;
        EXPECT_NE(out.AsArray().At(0).ToInt(), 0) << method;
        EXPECT_FALSE(out.AsArray().At(1).ToString().empty()) << method;
      }
    }
    // Checked after each full round of methods, so no random call leaves the register in a mode or
    // with a receipt open.
    ExpectRegisterIdle("after a round of random calls");
  }
}

}  // namespace
}  // namespace feliks::fiscal::testing
