/*
 * Tests conversion between host Variant values and TNativeVariant records. ToNative fills a record
 * and takes any text or binary block from a TBlockAllocator, ReleaseNative gives those blocks
 * back, and FromNative reads a record back into a Variant or throws NativeVariantError for a kind
 * the host does not take. A counting allocator lets each test check that every block handed out is
 * returned. The cases cover integer widening, text as UTF-16 blocks, byte arrays, broken-down
 * times, and refused type codes.
 */
#include "addins/native_variant.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>

#include "core/ole_date.h"

namespace feliks::addins {
namespace {

// Counts what is handed out, so every test can see the blocks come back.
class CountingAllocator : public TBlockAllocator {
 public:
  // Each block is owned by blocks_ through a unique_ptr keyed by its address, and its requested
  // size is kept in sizes_ so SizeOf can report it later.
  void* Allocate(std::uint32_t size) override {
    auto block = std::make_unique<std::byte[]>(size);
    void* address = block.get();
    sizes_[address] = size;
    blocks_[address] = std::move(block);
    return address;
  }
  // Erasing the map entry destroys the block; freeing an address that was never handed out erases
  // nothing.
  void Free(void* block) override {
    blocks_.erase(block);
    sizes_.erase(block);
  }
  // The number of blocks handed out and not yet freed.
  std::size_t Live() const { return blocks_.size(); }
  // at() throws std::out_of_range for an address this allocator did not hand out.
  std::uint32_t SizeOf(void* block) const { return sizes_.at(block); }

 private:
  std::map<void*, std::unique_ptr<std::byte[]>> blocks_;
  std::map<void*, std::uint32_t> sizes_;
};

// One case: a label for test names, the host value, and the native type code it must produce.
struct ToNativeCase {
  const char* what;
  Variant value;
  std::uint16_t type;
};

// Lets gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const ToNativeCase& c, std::ostream* os) {
  *os << c.what;
}

class ToNativeTypes : public testing::TestWithParam<ToNativeCase> {};

TEST_P(ToNativeTypes, TypeCodeFollowsTheHostKind) {
  CountingAllocator memory;
  TNativeVariant out{};
  // Every case is also released afterwards, so the check that no blocks are left covers each kind.
  ToNative(GetParam().value, out, memory);
  EXPECT_EQ(out.type, GetParam().type) << GetParam().what;
  ReleaseNative(out, memory);
  EXPECT_EQ(memory.Live(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ToNativeTypes,
    testing::Values(ToNativeCase{"small integer", Variant(std::int32_t{7}), ntInt32},
                    ToNativeCase{"negative integer", Variant(std::int32_t{-2147483646}), ntInt32},
                    ToNativeCase{"16-bit", Variant(std::int16_t{-5}), ntInt32},
                    ToNativeCase{"byte", Variant(std::uint8_t{200}), ntInt32},
                    ToNativeCase{"limit", Variant(std::int32_t{2147483647}), ntInt64},
                    ToNativeCase{"lowest", Variant(std::int32_t{-2147483647 - 1}), ntInt64},
                    ToNativeCase{"Boolean", Variant(true), ntBool},
                    ToNativeCase{"double", Variant(1.5), ntDouble},
                    ToNativeCase{"currency", Variant(Currency{50000000000000}), ntDouble},
                    ToNativeCase{"date", Variant(OleDate{45000.5}), ntDate},
                    ToNativeCase{"text", Variant("абв"), ntText},
                    ToNativeCase{"empty", Variant(), ntEmpty},
                    ToNativeCase{"null", Variant::Null(), ntEmpty}),
    [](const testing::TestParamInfo<ToNativeCase>& info) {
      // gtest accepts only letters, digits and underscores in a parameter name, so "small integer"
      // becomes "small_integer".
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(NativeVariant, IntegerAtTheLimitTravelsWhole) {
  CountingAllocator memory;
  TNativeVariant out{};
  ToNative(Variant(std::int32_t{-2147483647 - 1}), out, memory);
  EXPECT_EQ(out.value.i64, -2147483648LL);
  ToNative(Variant(Currency{50000000000000}), out, memory);
  // Currency{50000000000000} arrives as 5000000000.0, which means the stored value is divided by
  // 10000.
  EXPECT_DOUBLE_EQ(out.value.dbl, 5000000000.0);
}

TEST(NativeVariant, TextIsZeroTerminatedUtf16InABlockOfTwiceTheLengthPlusTwo) {
  CountingAllocator memory;
  TNativeVariant out{};
  ToNative(Variant("Чек №1"), out, memory);
  ASSERT_EQ(out.type, ntText);
  // length counts UTF-16 units (six here), not bytes; the block is 6 * 2 + 2 = 14 bytes, with two
  // bytes for the zero terminator.
  EXPECT_EQ(out.value.block.length, 6u);
  EXPECT_EQ(memory.SizeOf(out.value.block.data), 14u);
  EXPECT_EQ(std::u16string(static_cast<char16_t*>(out.value.block.data)), u"Чек №1");
  EXPECT_EQ(FromNative(out), Variant("Чек №1"));
  ReleaseNative(out, memory);
  EXPECT_EQ(memory.Live(), 0u);
}

TEST(NativeVariant, ByteArrayTravelsAsBinaryBothWays) {
  CountingAllocator memory;
  const Variant bytes(VariantArray::FromList(
      {Variant(std::uint8_t{1}), Variant(std::uint8_t{0}), Variant(std::uint8_t{255})}));
  TNativeVariant out{};
  ToNative(bytes, out, memory);
  ASSERT_EQ(out.type, ntBinary);
  // For binary, length counts bytes: three elements give three.
  EXPECT_EQ(out.value.block.length, 3u);
  EXPECT_EQ(FromNative(out), bytes);
  ReleaseNative(out, memory);
}

TEST(NativeVariant, OtherArraysAreRefused) {
  CountingAllocator memory;
  TNativeVariant out{};
  const Variant mixed(VariantArray::FromList({Variant(std::uint8_t{1}), Variant("x")}));
  const Variant twoDims(VariantArray::Make2D(1, 1));
  for (const Variant& v : {mixed, twoDims}) {
    try {
      ToNative(v, out, memory);
      ADD_FAILURE() << "accepted";
    } catch (const NativeVariantError& e) {
      EXPECT_STREQ(e.what(), "Неподдерживаемый тип массива.");
    }
  }
  // A refused array leaves no block allocated, even though the exception ends the conversion.
  EXPECT_EQ(memory.Live(), 0u);
}

TEST(NativeVariant, BrokenDownTimeBecomesADate) {
  TNativeVariant in{};
  in.type = ntTm;
  // The month is counted from 0 and the year from 1900, so 11 and 123 read as December 2023.
  in.value.tm = TNativeTm{30, 15, 10, 31, 11, 123, 0, 0, 0};  // 2023-12-31 10:15:30
  const Variant date = FromNative(in);
  ASSERT_EQ(date.Kind(), VarKind::Date);
  EXPECT_EQ(SplitOleDate(date.AsDate()), (DateTimeParts{2023, 12, 31, 10, 15, 30, 0}));

  // Setting the month to 1 gives February, and FromNative refuses the 31st instead of rolling it
  // over into March.
  in.value.tm.month = 1;  // 31 February
  try {
    FromNative(in);
    ADD_FAILURE() << "accepted";
  } catch (const NativeVariantError& e) {
    EXPECT_STREQ(e.what(), "'2023-02-31 10:15:30' is not a valid date and time");
  }

  // Fields at the ends of their range are refused, never overflowed.
  const struct {
    TNativeTm tm;
    const char* text;
  } wild[] = {
      {{0, 0, 0, 1, INT_MAX, 100, 0, 0, 0},
       "'2000-2147483648-01 00:00:00' is not a valid date and time"},
      {{0, 0, 0, 1, 0, INT_MAX, 0, 0, 0},
       "'2147485547-01-01 00:00:00' is not a valid date and time"},
      {{INT_MIN, 0, 0, INT_MIN, INT_MIN, INT_MIN, 0, 0, 0},
       "'-2147481748--2147483647--2147483648 00:00:-2147483648' is not a valid date and time"},
  };
  for (const auto& c : wild) {
    in.value.tm = c.tm;
    try {
      FromNative(in);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const NativeVariantError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(NativeVariant, CodesTheHostDoesNotTakeAreRefused) {
  // FromNative refuses every one of these codes when it reads with its default setting.
  for (std::uint16_t type : {std::uint16_t{ntDate}, std::uint16_t{ntInt64}, std::uint16_t{9},
                             std::uint16_t{4}, std::uint16_t{100}}) {
    TNativeVariant in{};
    in.type = type;
    EXPECT_THROW(FromNative(in), NativeVariantError) << type;
  }
}

TEST(NativeVariant, TheComponentSideReads64BitIntegersThatFitADouble) {
  TNativeVariant in{};
  in.type = ntInt64;
  in.value.i64 = 5000000000;
  EXPECT_EQ(FromNative(in, TNativeReading::Int64AsDouble), Variant(5000000000.0));
  // 2^53 + 1 is the first integer a double cannot hold exactly, so it is refused instead of being
  // rounded.
  in.value.i64 = (std::int64_t{1} << 53) + 1;
  EXPECT_THROW(FromNative(in, TNativeReading::Int64AsDouble), NativeVariantError);
}

TEST(NativeVariant, NullTextReadsAsEmptyText) {
  TNativeVariant in{};
  in.type = ntText;
  // A zeroed text record has no data block, and it reads as empty text instead of failing.
  EXPECT_EQ(FromNative(in), Variant(""));
}

}  // namespace
}  // namespace feliks::addins
