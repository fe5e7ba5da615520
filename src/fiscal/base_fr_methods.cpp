// Host adapters of the fiscal methods: InData checked and unpacked, the operation called, and
// OutData packed only when it answers 0 (on failure the dispatcher writes [code, text]).
#include <array>
#include <exception>
#include <functional>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "fiscal/base_fr.h"

namespace feliks::fiscal {
namespace {

enum class Kind { Any, Ordinal, Numeric, String, Array, Date };

// Element `index` of a one-dimensional InData, or nullptr when there is none.
const Variant* Element(const Variant& inData, std::int32_t index) {
  if (!inData.IsArray()) return nullptr;
  const VariantArray& array = inData.AsArray();
  if (array.Dims() != 1) return nullptr;
  const std::array<std::int32_t, 1> at{index};
  return array.Contains(at) ? &array.At(index) : nullptr;
}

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
      return value.Kind() == VarKind::Date;
  }
  return false;
}

// The leading elements of InData must exist and be of the listed kinds.
bool KindsMatch(const Variant& inData, std::initializer_list<Kind> kinds) {
  std::int32_t index = 0;
  for (Kind kind : kinds) {
    const Variant* element = Element(inData, index++);
    if (element == nullptr || !HasKind(*element, kind)) return false;
  }
  return true;
}

// Reads of elements past the kind check: a required element that is missing or does not
// convert makes the whole call answer 1004.
class InDataReader {
 public:
  InDataReader(const Variant& inData, const Locale& locale) : in_(inData), locale_(locale) {}
  bool Ok() const { return ok_; }

  std::string Text(std::int32_t i) {
    return Required(
        i, [&](const Variant& v) { return v.ToString(locale_); }, std::string());
  }
  std::int32_t Int(std::int32_t i) {
    return Required(
        i, [&](const Variant& v) { return v.ToInt(locale_); }, 0);
  }
  Currency Curr(std::int32_t i) {
    return Required(
        i, [&](const Variant& v) { return v.ToCurrency(locale_); }, Currency{});
  }
  // Optional elements: missing, Empty or Null give the default; anything else must convert.
  std::string TextOr(std::int32_t i, const std::string& fallback) {
    return Optional(
        i, [&](const Variant& v) { return v.ToString(locale_); }, fallback);
  }
  std::int32_t IntOr(std::int32_t i, std::int32_t fallback) {
    return Optional(
        i, [&](const Variant& v) { return v.ToInt(locale_); }, fallback);
  }
  OleDate DateOr(std::int32_t i, OleDate fallback) {
    return Optional(
        i, [&](const Variant& v) { return v.ToDate(locale_); }, fallback);
  }

 private:
  template <class Fn, class T>
  T Required(std::int32_t i, Fn convert, T fallback) {
    const Variant* element = Element(in_, i);
    if (element == nullptr) {
      ok_ = false;
      return fallback;
    }
    return Convert(*element, convert, fallback);
  }
  template <class Fn, class T>
  T Optional(std::int32_t i, Fn convert, T fallback) {
    const Variant* element = Element(in_, i);
    if (element == nullptr || element->IsEmptyOrNull()) return fallback;
    return Convert(*element, convert, fallback);
  }
  template <class Fn, class T>
  T Convert(const Variant& element, Fn convert, T fallback) {
    try {
      return convert(element);
    } catch (const std::exception&) {
      ok_ = false;
      return fallback;
    }
  }

  const Variant& in_;
  const Locale& locale_;
  bool ok_ = true;
};

// A Boolean element read outside the kind check: the variant rules decide, and a value that
// does not convert raises (the dispatcher answers 1001 with the conversion's text).
bool BoolElement(const Variant& inData, std::int32_t index, const Locale& locale) {
  const Variant* element = Element(inData, index);
  if (element == nullptr || element->IsEmptyOrNull()) return false;
  return element->ToBool(locale);
}

Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

}  // namespace

int TBaseFR::OpenDayMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  InDataReader reader(in, GetLocale());
  const std::string cashierID = reader.TextOr(0, {});
  const std::string cashierName = reader.TextOr(1, {});
  if (!reader.Ok()) return rc::kBadParameters;
  DocumentResult doc = NewDocumentResult();
  const int code = OpenDay(cashierID, cashierName, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::PrintReceiptMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::Array, Kind::Array, Kind::Array})) return rc::kBadParameters;
  const Variant& items = *Element(in, 0);
  const Variant& payments = *Element(in, 1);
  const Variant& common = *Element(in, 2);
  if (items.AsArray().Dims() != 2 || payments.AsArray().Dims() != 2 ||
      common.AsArray().Dims() != 1) {
    return rc::kBadParameters;
  }
  bool fiscal = false;
  if (ReadFiscalFlag(common.AsArray(), fiscal, GetLocale()) != rc::kOk) {
    return rc::kBadParameters;
  }
  if (fiscal) {
    if (int code = ValidateItemTable(items, description); code != rc::kOk) return code;
  }
  // Every row is read before the register is touched: a row that cannot be read must not
  // leave half a receipt printed and cancelled.
  Receipt receipt;
  if (ReadReceipt(items.AsArray(), payments.AsArray(), common.AsArray(), receipt, GetLocale()) !=
      rc::kOk) {
    return rc::kBadParameters;
  }
  receipt.InDataDigest = InDataDigest(in);
  DocumentResult doc = NewDocumentResult();
  const int code = PrintReceipt(receipt, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

int TBaseFR::EncashMethod(const Variant& in, Variant& out, int, std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::Ordinal, Kind::Numeric})) return rc::kBadParameters;
  InDataReader reader(in, GetLocale());
  const std::int32_t type = reader.Int(0);
  const Currency sum = reader.Curr(1);
  if (!reader.Ok()) return rc::kBadParameters;
  DocumentResult doc = NewDocumentResult();
  const int code = Encash(type, sum, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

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
  const OleDate now = LocalNow();
  ExtReportRequest request;
  request.ReportType = reader.Int(0);
  request.BeginDate = reader.DateOr(1, now);
  request.EndDate = reader.DateOr(2, now);
  request.BeginDay = reader.IntOr(3, 0);
  request.EndDay = reader.IntOr(4, 0);
  request.EKLZKPKNumber = reader.IntOr(5, 0);
  if (!reader.Ok()) return rc::kBadParameters;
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
  if (!KindsMatch(in, {Kind::Array, Kind::Ordinal, Kind::Ordinal})) return rc::kBadParameters;
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(1);
  const std::int32_t unused = reader.Int(2);
  if (!reader.Ok()) return rc::kBadParameters;
  const bool noCut = BoolElement(in, 3, GetLocale());
  return PrintTemplateDocument(*Element(in, 0), number, unused, noCut, description);
}

int TBaseFR::GetCountersInfoMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  Variant counters;
  Variant payments;
  const int code = GetCountersInfo(counters, payments, description);
  if (code == rc::kOk) out = List({counters, payments});
  return code;
}

int TBaseFR::GetLastDocInfoMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  DocumentResult doc = NewDocumentResult();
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
    out = List({Variant(state.DrawerState), Variant(state.KeyState), Variant(state.RecState),
                Variant(state.JrnState), Variant(state.SlpEmpty), Variant(state.DayState),
                Variant(state.FMState), Variant(state.EKLZState), Variant(state.CoverOpen),
                Variant(state.FPState), Variant(state.SerialNumber)});
  }
  return code;
}

int TBaseFR::GetDateTimeMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  OleDate fpDate = LocalNow();
  const int code = GetDateTime(fpDate, description);
  if (code == rc::kOk) out = List({Variant(fpDate)});
  return code;
}

int TBaseFR::SetDateTimeMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::Date})) return rc::kBadParameters;
  return SetDateTime(Element(in, 0)->AsDate(), description);
}

int TBaseFR::PrintTextMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::String})) return rc::kBadParameters;
  const bool noCut = BoolElement(in, 1, GetLocale());
  return PrintText(Element(in, 0)->AsString(), noCut, description);
}

int TBaseFR::UploadTemplateMethod(const Variant& in, Variant&, int, std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::Ordinal, Kind::String, Kind::Array})) return rc::kBadParameters;
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(0);
  if (!reader.Ok()) return rc::kBadParameters;
  return UploadTemplate(number, Element(in, 1)->AsString(), description, *Element(in, 2));
}

int TBaseFR::DownloadTemplateMethod(const Variant& in, Variant& out, int,
                                    std::string& description) {
  description.clear();
  if (!KindsMatch(in, {Kind::Ordinal})) return rc::kBadParameters;
  InDataReader reader(in, GetLocale());
  const std::int32_t number = reader.Int(0);
  if (!reader.Ok()) return rc::kBadParameters;
  std::string templateDescription;
  Variant sections;
  const int code = DownloadTemplate(number, templateDescription, description, sections);
  if (code == rc::kOk) out = List({Variant(templateDescription), sections});
  return code;
}

int TBaseFR::OpenCheckMethod(const Variant&, Variant& out, int, std::string& description) {
  description.clear();
  out = List({Variant(std::uint8_t{0}), Variant(std::uint8_t{0})});
  return rc::kOk;
}

int TBaseFR::CancelCheckMethod(const Variant&, Variant&, int, std::string& description) {
  description.clear();
  return rc::kOk;
}

int TBaseFR::PrintEGAISSubReportMethod(const Variant& in, Variant& out, int,
                                       std::string& description) {
  description.clear();
  InDataReader reader(in, GetLocale());
  EGAISSubReport report;
  report.INN = reader.Text(0);
  report.KPP = reader.Text(1);
  const std::int32_t recNum = reader.Int(2);
  report.QRCodeData = reader.Text(3);
  report.Footprint = reader.Text(4);
  if (!reader.Ok()) return rc::kBadParameters;
  DocumentResult doc = NewDocumentResult();
  doc.RecNum = recNum;
  if (report.INN.empty()) report.INN = GetSettingValueStr("INN");
  if (report.KPP.empty()) report.KPP = GetSettingValueStr("KPP");
  const int code = PrintEGAISSubReport(report, doc, description);
  if (code == rc::kOk) out = DocumentResultToVariant(doc);
  return code;
}

}  // namespace feliks::fiscal
