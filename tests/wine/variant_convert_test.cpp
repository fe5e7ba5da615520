// VARIANT / SAFEARRAY <-> Variant at the COM edge, and write-back into the host's slots.
#include <windows.h>

#include <gtest/gtest.h>
#include <oleauto.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "com/com_ptr_win32.h"
#include "com/variant_convert_win32.h"
#include "core/late_bound.h"

namespace feliks::win32 {
namespace {

// One conversion case: a Variant, and the VARTYPE that ToVariant must give it. FromVariant must
// then return an equal Variant.
struct RoundTripCase {
  const char* name;
  Variant value;
  VARTYPE vt;
};

TEST(VariantConvert, EveryKindRoundTripsWithItsAutomationType) {
  // One case per Variant kind. The Cyrillic and empty strings check that BSTR text survives both
  // directions unchanged.
  const RoundTripCase cases[] = {
      {"empty", Variant(), VT_EMPTY},
      {"null", Variant::Null(), VT_NULL},
      {"int16", Variant(std::int16_t{-7}), VT_I2},
      {"int32", Variant(std::int32_t{2000000000}), VT_I4},
      {"single", Variant(1.25f), VT_R4},
      {"double", Variant(-3.0625), VT_R8},
      {"currency", Variant(Currency{123456789}), VT_CY},
      {"date", Variant(OleDate{46000.75}), VT_DATE},
      {"cyrillic string", Variant("Ёлка — ЧЕК №1"), VT_BSTR},
      {"empty string", Variant(""), VT_BSTR},
      {"true", Variant(true), VT_BOOL},
      {"false", Variant(false), VT_BOOL},
      {"byte", Variant(std::uint8_t{200}), VT_UI1},
  };
  for (const auto& c : cases) {
    ScopedVariant v;
    ToVariant(c.value, *v.get());
    // Streaming the name into the message identifies which case failed.
    EXPECT_EQ(V_VT(v.get()), c.vt) << c.name;
    EXPECT_EQ(FromVariant(*v.get()), c.value) << c.name;
  }
  ScopedVariant b;
  ToVariant(Variant(true), *b.get());
  EXPECT_EQ(V_BOOL(b.get()), VARIANT_TRUE);  // -1, not 1: hosts test for VARIANT_TRUE
}

TEST(VariantConvert, KindsBeyondTheDriversMapToExactValues) {
  struct Case {
    const char* name;
    VARIANT v;
    Variant expected;
  };
  std::vector<Case> cases;
  // Builds a raw VARIANT of the given type with the setter and pairs it with the expected Variant.
  // The Case is moved into the vector, where the VARIANT is copied as plain data.
  auto add = [&](const char* name, VARTYPE vt, auto setter, Variant expected) {
    Case c{name, {}, std::move(expected)};
    VariantInit(&c.v);
    V_VT(&c.v) = vt;
    setter(c.v);
    cases.push_back(std::move(c));
  };
  add(
      "i1", VT_I1, [](VARIANT& v) { V_I1(&v) = -5; }, Variant(std::int16_t{-5}));
  add(
      "ui2", VT_UI2, [](VARIANT& v) { V_UI2(&v) = 65535; }, Variant(std::int32_t{65535}));
  add(
      "ui4 small", VT_UI4, [](VARIANT& v) { V_UI4(&v) = 7; }, Variant(std::int32_t{7}));
  add(
      "ui4 large", VT_UI4, [](VARIANT& v) { V_UI4(&v) = 4000000000u; }, Variant(4000000000.0));
  add(
      "i8 small", VT_I8, [](VARIANT& v) { V_I8(&v) = -9; }, Variant(std::int32_t{-9}));
  add(
      "i8 large", VT_I8, [](VARIANT& v) { V_I8(&v) = 1LL << 40; },
      Variant(static_cast<double>(1LL << 40)));
  add(
      "int", VT_INT, [](VARIANT& v) { V_INT(&v) = 42; }, Variant(std::int32_t{42}));
  add(
      "omitted argument", VT_ERROR, [](VARIANT& v) { V_ERROR(&v) = DISP_E_PARAMNOTFOUND; },
      Variant());
  add(
      "decimal 12.34", VT_DECIMAL, [](VARIANT& v) { VarDecFromR8(12.34, &V_DECIMAL(&v)); },
      Variant(Currency{123400}));
  for (auto& c : cases) {
    EXPECT_EQ(FromVariant(c.v), c.expected) << c.name;
    if (V_VT(&c.v) != VT_DECIMAL) VariantClear(&c.v);
  }
}

TEST(VariantConvert, ReferencesAreFollowedToTheValue) {
  // Two levels of VT_BYREF|VT_VARIANT are followed down to the BSTR they finally point at.
  ScopedVariant inner;
  V_VT(inner.get()) = VT_BSTR;
  V_BSTR(inner.get()) = SysAllocString(L"касса");
  VARIANT middle;
  V_VT(&middle) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&middle) = inner.get();
  VARIANT outer;
  V_VT(&outer) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&outer) = &middle;
  EXPECT_EQ(FromVariant(outer), Variant("касса"));

  LONG number = 77;
  VARIANT typed;
  V_VT(&typed) = VT_BYREF | VT_I4;
  V_I4REF(&typed) = &number;
  // A typed reference is read through its pointer, giving the value of number, not the address.
  EXPECT_EQ(FromVariant(typed), Variant(std::int32_t{77}));

  VARIANT broken;
  V_VT(&broken) = VT_BYREF | VT_I4;
  V_I4REF(&broken) = nullptr;
  // A by-reference VARIANT with a null pointer is refused with ConversionError instead of being
  // dereferenced.
  EXPECT_THROW(FromVariant(broken), ConversionError);
}

TEST(VariantConvert, UnsupportedKindsAreRefusedWithAText) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_RECORD;
  // VT_RECORD has no Variant counterpart, so the conversion throws rather than dropping the value.
  EXPECT_THROW(FromVariant(v), ConversionError);
}

// A 2-D SAFEARRAY with non-zero lower bounds, filled by explicit indices.
SAFEARRAY* MakeGrid() {
  // Each SAFEARRAYBOUND is {element count, lower bound}: 3 elements from 1 give 1..3, and 2 from
  // -1 give -1..0. Cell (i, j) holds i*10+j, so (1, 0) holds 10 and (3, -1) holds 29.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};  // [1..3, -1..0]
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  for (LONG i = 1; i <= 3; ++i) {
    for (LONG j = -1; j <= 0; ++j) {
      LONG idx[2] = {i, j};
      VARIANT cell;
      V_VT(&cell) = VT_I4;
      V_I4(&cell) = i * 10 + j;
      SafeArrayPutElement(array, idx, &cell);
    }
  }
  return array;
}

TEST(VariantConvert, SafeArraysKeepDimensionsBoundsAndIndexOrder) {
  ScopedVariant grid;
  V_VT(grid.get()) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(grid.get()) = MakeGrid();

  const Variant converted = FromVariant(*grid.get());
  ASSERT_TRUE(converted.IsArray());
  const VariantArray& array = converted.AsArray();
  ASSERT_EQ(array.Dims(), 2u);
  // ArrayBound reads as {lower, count}: {1, 3} and {-1, 2} match the counts the grid was created
  // with.
  EXPECT_EQ(array.Bound(0), (ArrayBound{1, 3}));
  EXPECT_EQ(array.Bound(1), (ArrayBound{-1, 2}));
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t j = -1; j <= 0; ++j) {
      EXPECT_EQ(array.At(i, j), Variant(i * 10 + j)) << i << "," << j;
    }
  }

  ScopedVariant back;
  ToVariant(converted, *back.get());
  ASSERT_EQ(V_VT(back.get()), VT_ARRAY | VT_VARIANT);
  SAFEARRAY* out = V_ARRAY(back.get());
  ASSERT_EQ(SafeArrayGetDim(out), 2u);
  LONG lower = 0, upper = 0;
  // SafeArrayGetLBound numbers dimensions from 1, so 2 asks for the second index, whose range must
  // still be -1..0.
  SafeArrayGetLBound(out, 2, &lower);
  SafeArrayGetUBound(out, 2, &upper);
  EXPECT_EQ(lower, -1);
  EXPECT_EQ(upper, 0);
  // Element [3, -1] must hold 3*10-1 = 29, which shows the indices kept both their order and their
  // bounds on the way back.
  LONG idx[2] = {3, -1};
  ScopedVariant cell;
  ASSERT_EQ(SafeArrayGetElement(out, idx, cell.get()), S_OK);
  EXPECT_EQ(V_I4(cell.get()), 29);
}

TEST(VariantConvert, TypedArraysAndNestedArraysBecomeVariantArrays) {
  SAFEARRAYBOUND bound{2, 0};
  ScopedVariant texts;
  V_VT(texts.get()) = VT_ARRAY | VT_BSTR;
  // A typed VT_BSTR array of two elements from 0. SafeArrayPutElement copies each BSTR, so a and b
  // keep their own strings.
  V_ARRAY(texts.get()) = SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG i0 = 0, i1 = 1;
  Bstr a(L"первый"), b(L"second");
  SafeArrayPutElement(V_ARRAY(texts.get()), &i0, a.get());
  SafeArrayPutElement(V_ARRAY(texts.get()), &i1, b.get());
  // A typed array comes back as a VariantArray of string Variants, equal to the same list built
  // directly.
  EXPECT_EQ(FromVariant(*texts.get()),
            Variant(VariantArray::FromList({Variant("первый"), Variant("second")})));

  const Variant nested(VariantArray::FromList(
      {Variant(std::int32_t{1}), Variant(VariantArray::FromList({Variant("x"), Variant()}))}));
  ScopedVariant v;
  ToVariant(nested, *v.get());
  EXPECT_EQ(FromVariant(*v.get()), nested);

  // A three-dimensional VariantArray with bounds given as {lower, count}: 0..1, 1..1 and -2..0, or
  // 2*1*3 = 6 cells.
  const Variant three(VariantArray({{0, 2}, {1, 1}, {-2, 3}}));
  ScopedVariant v3;
  ToVariant(three, *v3.get());
  EXPECT_EQ(FromVariant(*v3.get()), three);

  const Variant none(VariantArray::FromList({}));  // VBScript's Array(): bounds 0..-1
  ScopedVariant v0;
  ToVariant(none, *v0.get());
  // The empty array comes back as an array, not as Empty.
  EXPECT_EQ(FromVariant(*v0.get()), none);
}

TEST(VariantConvert, AnArrayThatCannotBeHandedOverLeavesNothingBehind) {
  // A C++ object is no automation object: the conversion throws, the elements converted
  // before it are freed with their array, and the target stays Empty (a VARIANT that claimed
  // an array it does not hold would be freed twice or not at all by whoever clears it).
  class Local final : public LateBoundObject {
   public:
    // Returns Empty; this class serves only as a C++-side object that cannot become an automation
    // object.
    Variant CallMethod(std::string_view, std::span<Variant>, std::span<const bool>) override {
      return {};
    }
  };
  const Variant object(std::shared_ptr<LateBoundObject>(std::make_shared<Local>()));
  // The object sits after an already converted string in a flat array, and deep inside a nested
  // array, so cleanup of both an outer and an inner array is exercised.
  const Variant cases[] = {
      Variant(VariantArray::FromList({Variant("before"), object})),
      Variant(VariantArray::FromList(
          {Variant(std::int32_t{1}), Variant(VariantArray::FromList({Variant("x"), object}))})),
  };
  for (const Variant& value : cases) {
    ScopedVariant v;
    EXPECT_THROW(ToVariant(value, *v.get()), ConversionError);
    EXPECT_EQ(V_VT(v.get()), VT_EMPTY);
  }
}

// ---- Write-back --------------------------------------------------------------------------

struct Slots {
  // One slot for each by-reference type the host may pass. The destructor frees whatever BSTR the
  // slot holds after WriteBack.
  SHORT i2 = 0;
  LONG i4 = 0;
  BYTE ui1 = 0;
  double r8 = 0;
  CY cy{};
  DATE date = 0;
  VARIANT_BOOL boolean = VARIANT_FALSE;
  BSTR bstr = nullptr;
  ~Slots() { SysFreeString(bstr); }
};

// Builds a by-reference VARIANT that only points at the slot; it owns nothing, so it needs no
// clearing.
VARIANT RefTo(VARTYPE vt, void* slot) {
  VARIANT v;
  V_VT(&v) = VT_BYREF | vt;
  V_BYREF(&v) = slot;
  return v;
}

TEST(WriteBack, TypedSlotsReceiveTheValueConvertedToTheirType) {
  Slots s;
  VARIANT i2 = RefTo(VT_I2, &s.i2);
  // -300 fits in an int16 slot, so it is stored unchanged.
  WriteBack(Variant(std::int32_t{-300}), i2);
  EXPECT_EQ(s.i2, -300);
  VARIANT i4 = RefTo(VT_I4, &s.i4);
  // Text is parsed when the slot is numeric: "123" becomes the integer 123.
  WriteBack(Variant("123"), i4);
  EXPECT_EQ(s.i4, 123);
  VARIANT ui1 = RefTo(VT_UI1, &s.ui1);
  WriteBack(Variant(std::int32_t{255}), ui1);
  EXPECT_EQ(s.ui1, 255);
  VARIANT r8 = RefTo(VT_R8, &s.r8);
  // Currency 15000 is 15000 / 10000 = 1.5 as a double; in the other direction, 2.25 stored into a
  // CY slot gives int64 22500.
  WriteBack(Variant(Currency{15000}), r8);
  EXPECT_DOUBLE_EQ(s.r8, 1.5);
  VARIANT cy = RefTo(VT_CY, &s.cy);
  WriteBack(Variant(2.25), cy);
  EXPECT_EQ(s.cy.int64, 22500);
  VARIANT date = RefTo(VT_DATE, &s.date);
  WriteBack(Variant(OleDate{45000.5}), date);
  EXPECT_DOUBLE_EQ(s.date, 45000.5);
  VARIANT boolean = RefTo(VT_BOOL, &s.boolean);
  WriteBack(Variant(true), boolean);
  EXPECT_EQ(s.boolean, VARIANT_TRUE);
  s.bstr = SysAllocString(L"old");
  VARIANT bstr = RefTo(VT_BSTR, &s.bstr);
  // An integer written into a BSTR slot becomes its text, "12", replacing "old" in the slot.
  WriteBack(Variant(std::int32_t{12}), bstr);
  EXPECT_EQ(std::wstring(s.bstr), L"12");
}

TEST(WriteBack, ValuesThatDoNotFitTheSlotAreRefused) {
  Slots s;
  SAFEARRAY* array = nullptr;
  const struct {
    const char* name;
    Variant value;
    VARIANT slot;
  } cases[] = {
      {"text into integer", Variant("abc"), RefTo(VT_I4, &s.i4)},
      {"300 into byte", Variant(std::int32_t{300}), RefTo(VT_UI1, &s.ui1)},
      {"70000 into int16", Variant(std::int32_t{70000}), RefTo(VT_I2, &s.i2)},
      {"null into double", Variant::Null(), RefTo(VT_R8, &s.r8)},
      {"array into array slot", Variant(VariantArray::FromList({})),
       RefTo(VT_ARRAY | VT_VARIANT, &array)},
      {"missing slot", Variant(std::int32_t{1}), RefTo(VT_I4, nullptr)},
  };
  for (auto c : cases) {
    try {
      WriteBack(c.value, c.slot);
      // Reaching this line means WriteBack accepted the value; an exception of any other type
      // escapes the try and fails the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WriteBackError& error) {
      EXPECT_STREQ(error.what(), kWriteBackErrorText) << c.name;
    }
  }
}

TEST(WriteBack, ReferencedVariantsTakeAnyValueAndByValueArgumentsStayTheCallers) {
  ScopedVariant target;
  V_VT(target.get()) = VT_BSTR;
  V_BSTR(target.get()) = SysAllocString(L"old");
  VARIANT ref;
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = target.get();
  const Variant table(VariantArray::FromList({Variant(std::int32_t{1007}), Variant("Нет связи")}));
  // A VT_BYREF|VT_VARIANT target accepts a value of any kind: the BSTR it held is replaced by a
  // VT_ARRAY|VT_VARIANT array.
  WriteBack(table, ref);
  EXPECT_EQ(V_VT(target.get()), VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(FromVariant(*target.get()), table);

  ScopedVariant byValue;
  V_VT(byValue.get()) = VT_BSTR;
  BSTR original = SysAllocString(L"mine");
  V_BSTR(byValue.get()) = original;
  // A by-value VARIANT is no slot: WriteBack leaves both its type and its BSTR pointer as they
  // were.
  WriteBack(Variant("changed"), *byValue.get());
  EXPECT_EQ(V_BSTR(byValue.get()), original);
  EXPECT_EQ(std::wstring(V_BSTR(byValue.get())), L"mine");
}

}  // namespace
}  // namespace feliks::win32
