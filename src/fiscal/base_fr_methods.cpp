// Host adapters of the fiscal methods: InData checked and unpacked, the operation called, and
// OutData packed only when it answers 0 (on failure the dispatcher writes [code, text]).
#include <array>
#include <exception>
#include <functional>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "fiscal/base_fr.h"
#include "framework/result_detail.h"

namespace feliks::fiscal {
namespace {

using framework::DetailElement;
using framework::DetailNeeded;

enum class Kind { Any, Ordinal, Numeric, String, Array, Date };

// An element the kind check expects: its kind and its name in the detail of a refusal.
struct Expected {
  Kind kind;
  const char* name;
};

// Element `index` of a one-dimensional InData, or nullptr when there is none.
const Variant* Element(const Variant& inData, std::int32_t index) {
  // A scalar InData has no elements, so every index reads as missing here instead of raising.
  if (!inData.IsArray()) return nullptr;
  const VariantArray& array = inData.AsArray();
  // Any array that is not one-dimensional also gives nullptr for every index; callers that need
  // the reason ask InDataShapeDetail.
  if (array.Dims() != 1) return nullptr;
  const std::array<std::int32_t, 1> at{index};
  // Contains is asked before At, so At is only called for an index inside the array's bounds.
  return array.Contains(at) ? &array.At(index) : nullptr;
}

// Tests the variant's own kind and converts nothing: the string "5" fails Ordinal, and the number
// 5 fails String.
bool HasKind(const Variant& value, Kind kind) {
  switch (kind) {
    case Kind::Any:
      return true;
    case Kind::Ordinal:
      return value.IsOrdinal();
    case Kind::Numeric:
      return value.IsNumeric();
    case Kind::String:
      return value.IsString();
    case Kind::Array:
      return value.IsArray();
    case Kind::Date:
      // Only a variant stored as a date passes; a string holding a date is refused.
      return value.Kind() == VarKind::Date;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

// Gives the phrase put before "is needed" in a refusal, such as "an integer is needed, got …".
std::string_view KindNeeded(Kind kind) {
  switch (kind) {
    case Kind::Any:
      return "a value";
    case Kind::Ordinal:
      return "an integer";
    case Kind::Numeric:
      return "a number";
    case Kind::String:
      return "a string";
    case Kind::Array:
      return "an array";
    case Kind::Date:
      return "a date";
  }
  return "a value";
}

// What is wrong with InData as a whole, or empty when it is a one-dimensional array.
std::string InDataShapeDetail(const Variant& inData, const Locale& locale) {
  // Empty or Null is tested before the array test, so an absent InData reads "InData: missing"
  // rather than "an array is needed".
  if (inData.IsEmptyOrNull()) return "InData: missing";
  if (!inData.IsArray()) return "InData: " + DetailNeeded("an array", inData, locale);
  if (inData.AsArray().Dims() != 1) {
    return "InData: a 1-dimensional array is needed, got " + framework::DetailValue(inData, locale);
  }
  // An empty result means the shape is fine; callers test for empty rather than a flag.
  return {};
}

// The leading elements of InData must exist and be of the listed kinds; otherwise `detail`
// says which one is not.
bool KindsMatch(const Variant& inData, std::initializer_list<Expected> kinds, std::string& detail,
                const Locale& locale) {
  // With nothing listed, any InData passes, even a non-array, and `detail` is left as it was.
  if (kinds.size() == 0) return true;
  // The shape is checked once, before the loop. Otherwise Element would report index 0 as missing
  // for a scalar or two-dimensional InData and hide the real cause.
  if (detail = InDataShapeDetail(inData, locale); !detail.empty()) return false;
  // The position in the list is the element index. For {Array "ItemTable", Array "PaymentTable"}
  // and InData [array, "x"], index 1 fails with PaymentTable's name and "an array is needed".
  std::int32_t index = 0;
  for (const Expected& expected : kinds) {
    const Variant* element = Element(inData, index);
    if (element == nullptr) {
      // An InData shorter than the list fails on its first absent element. Elements beyond the
      // list are never looked at.
      detail = DetailElement(index, expected.name) + ": missing";
      return false;
    }
    if (!HasKind(*element, expected.kind)) {
      // A kind, not a conversion: 1,5 is no integer whatever its size.
      detail = DetailElement(index, expected.name) + ": " + std::string(KindNeeded(expected.kind)) +
               " is needed, got " + framework::DetailValue(*element, locale) +
               framework::DecimalCommaHint(*element);
      return false;
    }
    ++index;
  }
  return true;
}

// Reads of elements past the kind check: a required element that is missing or does not
// convert makes the whole call answer 1004, and the first such element is named in Detail().
class InDataReader {
 public:
  // Both references are kept, not copied, so InData and the locale must outlive the reader.
  InDataReader(const Variant& inData, const Locale& locale) : in_(inData), locale_(locale) {}
  // Ok turns false on the first refusal. Later reads still run and give their defaults, so a
  // method can read every element and test once at the end.
  bool Ok() const { return ok_; }
  const std::string& Detail() const { return detail_; }

  // The Required reads (Text, Int, Curr) refuse a missing element. Their conversions follow the
  // variant's rules in the object's locale, so a numeric element can still be read as text.
  std::string Text(std::int32_t i, const char* name) {
    return Required(
        i, name, "a string", [&](const Variant& v) { return v.ToString(locale_); }, std::string());
  }
  std::int32_t Int(std::int32_t i, const char* name) {
    return Required(
        i, name, "an integer", [&](const Variant& v) { return v.ToInt(locale_); }, 0);
  }
  Currency Curr(std::int32_t i, const char* name) {
    return Required(
        i, name, "a number", [&](const Variant& v) { return v.ToCurrency(locale_); }, Currency{});
  }
  // Optional elements: missing, Empty or Null give the default; anything else must convert.
  std::string TextOr(std::int32_t i, const char* name, const std::string& fallback) {
    return Optional(
        i, name, "a string", [&](const Variant& v) { return v.ToString(locale_); }, fallback);
  }
  std::int32_t IntOr(std::int32_t i, const char* name, std::int32_t fallback) {
    return Optional(
        i, name, "an integer", [&](const Variant& v) { return v.ToInt(locale_); }, fallback);
  }
  OleDate DateOr(std::int32_t i, const char* name, OleDate fallback) {
    return Optional(
        i, name, "a date", [&](const Variant& v) { return v.ToDate(locale_); }, fallback);
  }

 private:
  // A missing element is first blamed on the InData shape, if that is wrong. For example, Int(0,
  // …) on a scalar InData names "InData: an array is needed" rather than element 0.
  template <class Fn, class T>
  T Required(std::int32_t i, const char* name, std::string_view needed, Fn convert, T fallback) {
    const Variant* element = Element(in_, i);
    if (element == nullptr) {
      std::string shape = InDataShapeDetail(in_, locale_);
      Refuse(shape.empty() ? DetailElement(i, name) + ": missing" : std::move(shape));
      return fallback;
    }
    return Convert(*element, i, name, needed, convert, fallback);
  }
  template <class Fn, class T>
  T Optional(std::int32_t i, const char* name, std::string_view needed, Fn convert, T fallback) {
    const Variant* element = Element(in_, i);
    if (element == nullptr || element->IsEmptyOrNull()) return fallback;
    return Convert(*element, i, name, needed, convert, fallback);
  }
  // Only failures derived from std::exception are turned into a refusal. The caller then gets
  // `fallback`, and the first refusal's text is kept.
  template <class Fn, class T>
  T Convert(const Variant& element, std::int32_t i, const char* name, std::string_view needed,
            Fn convert, T fallback) {
    try {
      return convert(element);
    } catch (const std::exception&) {
      Refuse(DetailElement(i, name) + ": " + DetailNeeded(needed, element, locale_));
      return fallback;
    }
  }
  // Only the first detail is kept. If Text(0) is missing and Int(2) then fails to convert,
  // Detail() still names element 0.
  void Refuse(std::string detail) {
    if (ok_) detail_ = std::move(detail);
    ok_ = false;
  }

  // Each method builds its own reader over its own arguments, so no state passes between calls.
  const Variant& in_;
  const Locale& locale_;
  bool ok_ = true;
  std::string detail_;
};

// A Boolean element read outside the kind check: the variant rules decide, and a value that
// does not convert raises (the dispatcher answers 1001 with the conversion's text; the detail
// names the element).
bool BoolElement(const framework::TBaseObject& object, const Variant& inData, std::int32_t index,
                 const char* name) {
  // A missing, Empty or Null element reads as false, so the element is optional.
  const Variant* element = Element(inData, index);
  if (element == nullptr || element->IsEmptyOrNull()) return false;
  try {
    // Only VariantError gets a detail. Any other exception passes through without one.
    return element->ToBool(object.GetLocale());
  } catch (const VariantError&) {
    // The detail is set before the rethrow, so the dispatcher's answer names this element as well
    // as the conversion's text.
    object.SetResultDetail(DetailElement(index, name) + ": " +
                           DetailNeeded("a Boolean", *element, object.GetLocale()));
    throw;
  }
}

// A refusal with its detail: 1004.
int BadParameters(const framework::TBaseObject& object, std::string detail) {
  // Every refusal in this file ends here, so the host sees rc::kBadParameters with the detail
  // naming the element.
  object.SetResultDetail(std::move(detail));
  return rc::kBadParameters;
}

// Packs values, in the given order, into an array variant for OutData.
Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

}  // namespace

// There is no kind check: a missing or non-array InData gives two empty strings. A refusal comes
// only from an element that is present and does not convert.
int TBaseFR::OpenDayMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  InDataReader reader(in, GetLocale());
  const std::string cashierID = reader.TextOr(0, "CashierID", {});
  const std::string cashierName = reader.TextOr(1, "CashierName", {});
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  DocumentResult doc = NewDocumentResult();
  const int code = OpenDay(cashierID, cashierName, doc, description);
  // OutData is written only when the operation answers 0, as everywhere in this file.
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::PrintReceiptMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  std::string detail;
  if (!KindsMatch(in,
                  {{Kind::Array, "ItemTable"},
                   {Kind::Array, "PaymentTable"},
                   {Kind::Array, "CommonParameters"}},
                  detail, GetLocale())) {
    return BadParameters(*this, std::move(detail));
  }
  // KindsMatch has confirmed that elements 0 to 2 exist as arrays, so these pointers are not null.
  const Variant& items = *Element(in, 0);
  const Variant& payments = *Element(in, 1);
  const Variant& common = *Element(in, 2);
  // Writes the shared `detail`. Because of the short-circuit in the test below, only the first
  // table with the wrong number of dimensions is reported.
  const auto dimensions = [&](const Variant& table, const char* name, std::size_t needed) {
    if (table.AsArray().Dims() == needed) return true;
    detail = std::string(name) + ": a " + std::to_string(needed) +
             "-dimensional array is needed, got " + framework::DetailValue(table, GetLocale());
    return false;
  };
  if (!dimensions(items, "ItemTable", 2) || !dimensions(payments, "PaymentTable", 2) ||
      !dimensions(common, "CommonParameters", 1)) {
    return BadParameters(*this, std::move(detail));
  }
  bool fiscal = false;
  // The fiscal flag is read from CommonParameters first, because it decides whether the item table
  // gets the stricter check.
  if (ReadFiscalFlag(common.AsArray(), fiscal, GetLocale(), &detail) != rc::kOk) {
    return BadParameters(*this, std::move(detail));
  }
  if (fiscal) {
    // A failed item check returns that check's own code and description, not rc::kBadParameters.
    if (int code = ValidateItemTable(items, description); code != rc::kOk) return code;
  }
  // Every row is read before the register is touched: a row that cannot be read must not
  // leave half a receipt printed and cancelled.
  Receipt receipt;
  if (ReadReceipt(items.AsArray(), payments.AsArray(), common.AsArray(), receipt, GetLocale(),
                  &detail) != rc::kOk) {
    return BadParameters(*this, std::move(detail));
  }
  // Set only after the whole receipt has been read, from the full InData.
  receipt.InDataDigest = InDataDigest(in);
  DocumentResult doc = NewDocumentResult();
  const int code = PrintReceipt(receipt, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::EncashMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  std::string detail;
  // The kind check comes before the reader, so 1,5 as EncashmentType is refused as "not an
  // integer" instead of being rounded.
  if (!KindsMatch(in, {{Kind::Ordinal, "EncashmentType"}, {Kind::Numeric, "Sum"}}, detail,
                  GetLocale())) {
    return BadParameters(*this, std::move(detail));
  }
  InDataReader reader(in, GetLocale());
  const std::int32_t type = reader.Int(0, "EncashmentType");
  const Currency sum = reader.Curr(1, "Sum");
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  DocumentResult doc = NewDocumentResult();
  const int code = Encash(type, sum, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

// InData is ignored; only the document result is returned.
int TBaseFR::PrintXReportMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  DocumentResult doc = NewDocumentResult();
  const int code = PrintXReport(doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::PrintExtReportMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  InDataReader reader(in, GetLocale());
  // The local time is taken once, so when both dates are absent they are the same instant.
  const OleDate now = LocalNow();
  ExtReportRequest request;
  // ReportType is the only required element. The other five are optional with the defaults shown.
  request.ReportType = reader.Int(0, "ReportType");
  request.BeginDate = reader.DateOr(1, "BeginDate", now);
  request.EndDate = reader.DateOr(2, "EndDate", now);
  request.BeginDay = reader.IntOr(3, "BeginDay", 0);
  request.EndDay = reader.IntOr(4, "EndDay", 0);
  request.EKLZKPKNumber = reader.IntOr(5, "EKLZKPKNumber", 0);
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  DocumentResult doc = NewDocumentResult();
  const int code = PrintExtReport(request, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::PrintZReportMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  DocumentResult doc = NewDocumentResult();
  const int code = PrintZReport(doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::PrintTemplateDocumentMethod(const Variant& in, Variant&, int,
                                         std::string& description) {
  description.clear();
  std::string detail;
  // The third element is checked and read only to be passed on: PrintTemplateDocument ignores that
  // argument.
  if (!KindsMatch(
          in,
          {{Kind::Array, "document data"}, {Kind::Ordinal, "template number"}, {Kind::Ordinal, ""}},
          detail, GetLocale())) {
    return BadParameters(*this, std::move(detail));
  }
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(1, "template number");
  const std::int32_t unused = reader.Int(2, "");
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  // Read after the reader's check. A NoCut that does not convert throws from here, not through
  // rc::kBadParameters.
  const bool noCut = BoolElement(*this, in, 3, "NoCut");
  // Element 0, the document data, goes to the renderer as the whole array.
  return PrintTemplateDocument(*Element(in, 0), number, unused, noCut, description);
}

int TBaseFR::GetCountersInfoMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  Variant counters;
  Variant payments;
  const int code = GetCountersInfo(counters, payments, description);
  // OutData is [counters, payments], exactly as the operation filled them.
  if (code == rc::kOk) out = List({counters, payments});
  return code;
}

int TBaseFR::GetLastDocInfoMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  DocumentResult doc = NewDocumentResult();
  // These negative starting values mark "not set". Any value still negative after the call is
  // returned as Empty in the fifth or sixth slot of OutData.
  std::int32_t recType = -1;
  Currency recSum = Currency::FromUnits(-1);
  const int code = GetLastDocInfo(doc, recType, recSum, description);
  if (code == rc::kOk) {
    out = List({Variant(doc.DayNum), Variant(doc.RecNum), Variant(doc.DocumentNum),
                Variant(doc.RecDate), recType >= 0 ? Variant(recType) : Variant(),
                recSum.scaled >= 0 ? Variant(recSum) : Variant()});
  }
  return code;
}

int TBaseFR::OpenDrawerMethod(const Variant&, Variant&, int, std::string& description) {
  description.clear();
  return OpenDrawer(description);
}

int TBaseFR::GetFPStateInfoMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  FPStateInfo state;
  const int code = GetFPStateInfo(state, description);
  if (code == rc::kOk) {
    // The order of these eleven elements is the order of OutData; changing it changes what the
    // host reads.
    out = List({Variant(state.DrawerState), Variant(state.KeyState), Variant(state.RecState),
                Variant(state.JrnState), Variant(state.SlpEmpty), Variant(state.DayState),
                Variant(state.FMState), Variant(state.EKLZState), Variant(state.CoverOpen),
                Variant(state.FPState), Variant(state.SerialNumber)});
  }
  return code;
}

int TBaseFR::GetDateTimeMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  // fpDate starts at the local time. On success, OutData holds one element: whatever the
  // register's date call leaves in it.
  OleDate fpDate = LocalNow();
  const int code = GetDateTime(fpDate, description);
  if (code == rc::kOk) out = List({Variant(fpDate)});
  return code;
}

int TBaseFR::SetDateTimeMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  if (std::string detail; !KindsMatch(in, {{Kind::Date, "FPDate"}}, detail, GetLocale()))
    return BadParameters(*this, std::move(detail));
  // AsDate is used without conversion, which the Date kind check above makes possible.
  return SetDateTime(Element(in, 0)->AsDate(), description);
}

int TBaseFR::PrintTextMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  if (std::string detail; !KindsMatch(in, {{Kind::String, "Text"}}, detail, GetLocale()))
    return BadParameters(*this, std::move(detail));
  const bool noCut = BoolElement(*this, in, 1, "NoCut");
  // Text must already be a string. A number is refused, not converted.
  return PrintText(Element(in, 0)->AsString(), noCut, description);
}

int TBaseFR::UploadTemplateMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  std::string detail;
  if (!KindsMatch(in,
                  {{Kind::Ordinal, "template number"},
                   {Kind::String, "template description"},
                   {Kind::Array, "sections"}},
                  detail, GetLocale())) {
    return BadParameters(*this, std::move(detail));
  }
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(0, "template number");
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  // The description and sections are passed on as given. Only the template number goes through the
  // reader's conversion.
  return UploadTemplate(number, Element(in, 1)->AsString(), description, *Element(in, 2));
}

int TBaseFR::DownloadTemplateMethod(const Variant& in, Variant& out, int,
                                    std::string& description) {
  description.clear();
  if (std::string detail;
      !KindsMatch(in, {{Kind::Ordinal, "template number"}}, detail, GetLocale())) {
    return BadParameters(*this, std::move(detail));
  }
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(0, "template number");
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  std::string templateDescription;
  Variant sections;
  const int code = DownloadTemplate(number, templateDescription, description, sections);
  // OutData is [description, sections] of the template found.
  if (code == rc::kOk) out = List({Variant(templateDescription), sections});
  return code;
}

// No register call is made: OutData is always two zero bytes and the answer is always 0.
int TBaseFR::OpenCheckMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  out = List({Variant(std::uint8_t{0}), Variant(std::uint8_t{0})});
  return rc::kOk;
}

// Always answers 0 without touching the register.
int TBaseFR::CancelCheckMethod(const Variant&, Variant&, int, std::string& description) {
  description.clear();
  return rc::kOk;
}

int TBaseFR::PrintEGAISSubReportMethod(const Variant& in, Variant& out, int,
                                       std::string& description) {
  description.clear();
  InDataReader reader(in, GetLocale());
  EGAISSubReport report;
  // All five elements are required, so an InData shorter than five elements is refused with the
  // first missing one named.
  report.INN = reader.Text(0, "INN");
  report.KPP = reader.Text(1, "KPP");
  const std::int32_t recNum = reader.Int(2, "RecNum");
  report.QRCodeData = reader.Text(3, "QRCodeData");
  report.Footprint = reader.Text(4, "Footprint");
  if (!reader.Ok()) return BadParameters(*this, reader.Detail());
  DocumentResult doc = NewDocumentResult();
  // RecNum from InData is put into the document result before the call, not taken from the
  // register.
  doc.RecNum = recNum;
  // An empty INN or KPP, given or converted to "", is replaced by the setting of the same name.
  if (report.INN.empty()) report.INN = GetSettingValueStr("INN");
  if (report.KPP.empty()) report.KPP = GetSettingValueStr("KPP");
  const int code = PrintEGAISSubReport(report, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

}  // namespace feliks::fiscal
