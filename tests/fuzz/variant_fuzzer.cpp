// The value conversions every layer relies on: the variant rules (every kind to every kind, in
// both regional formats), the debug log's rendering of host values, the text conversions at the
// edges (code pages 866 and 1251, UTF-16), and the native variant of native-API components in
// both directions. A conversion either gives a value or throws VariantError /
// NativeVariantError; nothing else may happen.
//
// Input: a mode, then a host value, a text, or a native variant's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "addins/native_variant.h"
#include "core/text.h"
#include "framework/log_format.h"
#include "fuzz_input.h"

namespace {

using namespace feliks;

constexpr VarKind kKinds[] = {VarKind::Empty,  VarKind::Null,   VarKind::Int16,    VarKind::Int32,
                              VarKind::Single, VarKind::Double, VarKind::Currency, VarKind::Date,
                              VarKind::String, VarKind::Bool,   VarKind::Byte,     VarKind::Array};

template <class F>
void Converts(F&& f) {
  try {
    f();
  } catch (const VariantError&) {
  }
}

void ConvertEverywhere(const Variant& v, const Locale& locale) {
  Converts([&] { (void)v.ToInt(locale); });
  Converts([&] { (void)v.ToInt64(locale); });
  Converts([&] { (void)v.ToDouble(locale); });
  Converts([&] { (void)v.ToCurrency(locale); });
  Converts([&] { (void)v.ToDate(locale); });
  Converts([&] { (void)v.ToBool(locale); });
  Converts([&] { (void)v.ToString(locale); });
  for (VarKind kind : kKinds) Converts([&] { (void)v.ConvertTo(kind, locale); });
  (void)framework::FormatLogValue(v, locale);
  (void)framework::FormatLogArray(v, locale);
  const Variant copy = v;
  if (!(copy == v) && v.Kind() != VarKind::Double && v.Kind() != VarKind::Single &&
      v.Kind() != VarKind::Array) {
    std::abort();  // copies are deep and equal (NaN aside)
  }
}

// Blocks from the heap, freed by the conversions or at the end of the run.
class HeapBlocks final : public addins::TBlockAllocator {
 public:
  ~HeapBlocks() override {
    for (void* b : blocks_) std::free(b);
  }
  void* Allocate(std::uint32_t size) override {
    if (size > (1u << 24)) throw addins::NativeVariantError("block too large");
    void* block = std::calloc(1, size == 0 ? 1 : size);
    blocks_.push_back(block);
    return block;
  }
  void Free(void* block) override {
    for (void*& b : blocks_) {
      if (b == block) {
        std::free(b);
        b = nullptr;
        return;
      }
    }
    std::abort();  // a block freed twice or never given out
  }

 private:
  std::vector<void*> blocks_;
};

void NativeRoundTrip(const Variant& v) {
  HeapBlocks memory;
  addins::TNativeVariant native{};
  try {
    addins::ToNative(v, native, memory);
  } catch (const addins::NativeVariantError&) {
    return;
  }
  try {
    (void)addins::FromNative(native, addins::TNativeReading::Strict);
    (void)addins::FromNative(native, addins::TNativeReading::Int64AsDouble);
  } catch (const addins::NativeVariantError&) {
  }
  addins::ReleaseNative(native, memory);
}

// A native variant as a component may hand it back: any type code and value bytes; a text or
// binary block points into the input with a length that fits it.
void FromComponent(FuzzedDataProvider& in) {
  addins::TNativeVariant native{};
  const std::vector<std::uint8_t> raw = in.ConsumeBytes<std::uint8_t>(sizeof(native.value.raw));
  if (!raw.empty()) std::memcpy(native.value.raw, raw.data(), raw.size());
  native.type = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint16_t>(0, 25)
                                 : in.ConsumeIntegral<std::uint16_t>();
  std::vector<char16_t> block;
  if (native.type == 22 || native.type == 23) {
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    block.resize(bytes.size() / 2 + 1);  // zero-terminated for texts
    if (bytes.size() >= 2) std::memcpy(block.data(), bytes.data(), bytes.size() / 2 * 2);
    native.value.block.data = block.data();
    native.value.block.length =
        static_cast<std::uint32_t>(native.type == 22 ? block.size() - 1 : (bytes.size() / 2) * 2);
  }
  try {
    (void)addins::FromNative(native, addins::TNativeReading::Strict);
    (void)addins::FromNative(native, addins::TNativeReading::Int64AsDouble);
  } catch (const addins::NativeVariantError&) {
  }
}

void Texts(const std::string& bytes) {
  (void)text::Length(bytes);
  (void)text::Left(bytes, 7);
  (void)text::Mid(bytes, 3, 5);
  (void)text::Right(bytes, 4);
  (void)text::ToUpper(bytes);
  (void)text::Trim(bytes);
  (void)text::EqualsNoCase(bytes, "ТОВАР");
  (void)text::Cp866ToUtf8(text::Utf8ToCp866(bytes));
  (void)text::Cp1251ToUtf8(text::Utf8ToCp1251(bytes));
  (void)text::Cp866ToUtf8(bytes);
  (void)text::Cp1251ToUtf8(bytes);
  (void)text::Utf16ToUtf8(text::Utf8ToUtf16(bytes));
  std::u16string utf16(bytes.size() / 2, u'\0');
  if (!utf16.empty()) std::memcpy(utf16.data(), bytes.data(), utf16.size() * 2);
  (void)text::Utf16ToUtf8(utf16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      const Variant v = fuzzing::ConsumeVariant(in);
      ConvertEverywhere(v, Locale::Russian());
      ConvertEverywhere(v, Locale::English());
      NativeRoundTrip(v);
      break;
    }
    case 1: {
      // Texts as a host writes numbers and dates.
      const Variant v(in.ConsumeRemainingBytesAsString());
      ConvertEverywhere(v, Locale::Russian());
      ConvertEverywhere(v, Locale::English());
      break;
    }
    case 2:
      FromComponent(in);
      break;
    default:
      Texts(in.ConsumeRemainingBytesAsString());
      break;
  }
  return 0;
}
