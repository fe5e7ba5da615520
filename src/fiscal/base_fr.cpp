#include "fiscal/base_fr.h"

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "framework/result_detail.h"

namespace feliks::fiscal {

using framework::dtNumber;
using framework::dtString;

Variant DocumentResultToVariant(const DocumentResult& doc) {
  return Variant(VariantArray::FromList(
      {Variant(doc.DayNum), Variant(doc.RecNum), Variant(doc.DocumentNum), Variant(doc.RecDate)}));
}

DocumentResult NewDocumentResult() {
  DocumentResult doc;
  doc.RecDate = LocalNow();
  return doc;
}

void TBaseFR::RegisterMethods() {
  TBaseVornDevice::RegisterMethods();
  struct Entry {
    const char* name;
    Handler handler;
  };
  static const Entry kMethods[] = {
      {"OpenDay", &TBaseFR::OpenDayMethod},
      {"PrintReceipt", &TBaseFR::PrintReceiptMethod},
      {"Encash", &TBaseFR::EncashMethod},
      {"PrintXReport", &TBaseFR::PrintXReportMethod},
      {"PrintExtReport", &TBaseFR::PrintExtReportMethod},
      {"PrintZReport", &TBaseFR::PrintZReportMethod},
      {"PrintTemplateDocument", &TBaseFR::PrintTemplateDocumentMethod},
      {"GetCountersInfo", &TBaseFR::GetCountersInfoMethod},
      {"GetLastDocInfo", &TBaseFR::GetLastDocInfoMethod},
      {"OpenDrawer", &TBaseFR::OpenDrawerMethod},
      {"GetFPStateInfo", &TBaseFR::GetFPStateInfoMethod},
      {"GetDateTime", &TBaseFR::GetDateTimeMethod},
      {"SetDateTime", &TBaseFR::SetDateTimeMethod},
      {"PrintText", &TBaseFR::PrintTextMethod},
      {"UploadTemplate", &TBaseFR::UploadTemplateMethod},
      {"DownloadTemplate", &TBaseFR::DownloadTemplateMethod},
      {"OpenCheck", &TBaseFR::OpenCheckMethod},
      {"CancelCheck", &TBaseFR::CancelCheckMethod},
      {"PrintEGAISSubReport", &TBaseFR::PrintEGAISSubReportMethod},
  };
  for (const Entry& entry : kMethods) RegisterPublicMethod<TBaseFR>(entry.name, entry.handler);
}

void TBaseFR::DeclareSettings() {
  TBaseVornDevice::DeclareSettings();
  const SettingDeclaration settings[] = {
      {"MaxReceiptRowLength", dtNumber, Variant(std::int32_t{24}), "Длина строки чека",
       "Максимальное количество символов, помещающихся в строке чековой ленты"},
      {"MaxSlipRowLength", dtNumber, Variant(std::int32_t{0}), "Длина строки подкладного документа",
       "Максимальное количество символов, помещающихся в строке подкладного документа"},
      {"SlipRows", dtNumber, Variant(std::int32_t{0}), "Строк в странице подкладного документа",
       "Максимальное количество строк, страницы подкладного документа"},
      {"HeaderText", dtString, Variant(""), "Заголовок документа",
       "Текст заголовка (шапки) документа"},
      {"FooterText", dtString, Variant(""), "Подвал документа", "Текст подвала документа"},
      {"FullCutCode", dtNumber, Variant(std::int32_t{21}), "Код символа отреза",
       "Код символа полного отреза бумаги в кодировке ASCII"},
      {"PartialCutCode", dtNumber, Variant(std::int32_t{22}), "Код символа частичного отреза",
       "Код символа частичного отреза бумаги в кодировке ASCII"},
      {"INN", dtString, Variant(""), "ИНН", "ИНН организации"},
      {"KPP", dtString, Variant(""), "КПП", "КПП организации"},
  };
  AddSettings(settings);
}

void TBaseFR::OnSetDeviceInfo() {
  TBaseVornDevice::OnSetDeviceInfo();
  MutableDeviceInfo().TypeName = "FiscalPrinter";
}

void TBaseFR::AfterInitialize() {
  TBaseVornDevice::AfterInitialize();
  FLineLen = 24;
  FMinDept = FMaxDept = FMinTax = FMaxTax = -1;
}

int TBaseFR::ValidateItemTable(const Variant& itemTable, std::string& resultDescription) const {
  if (!itemTable.IsArray() || itemTable.AsArray().Dims() != 2) {
    SetResultDetail("ItemTable: " +
                    framework::DetailNeeded("a 2-dimensional array", itemTable, GetLocale()));
    return rc::kBadParameters;
  }
  const VariantArray& table = itemTable.AsArray();
  const ArrayBound rows = table.Bound(1);
  const bool deptLimited = FMaxDept >= 0 && FMinDept >= 0;
  const bool taxLimited = FMaxTax >= 0 && FMinTax >= 0;
  const std::int64_t end = std::int64_t{rows.lower} + rows.count;
  for (std::int64_t r = rows.lower; r < end; ++r) {
    ItemRow row;
    std::string detail;
    if (ReadItemRow(table, static_cast<std::int32_t>(r), row, GetLocale(), &detail) != rc::kOk) {
      SetResultDetail(std::move(detail));
      return rc::kBadParameters;
    }
    int code = rc::kOk;
    if (deptLimited && (row.Department < FMinDept || row.Department > FMaxDept)) {
      code = rc::kDepartmentOutOfRange;
    }
    for (std::int32_t tax : {row.TaxGroup, row.TaxGroup2}) {
      if (code == rc::kOk && taxLimited && tax >= 0 && (tax > FMaxTax || tax < FMinTax)) {
        code = rc::kTaxOutOfRange;
      }
    }
    if (code != rc::kOk) {
      resultDescription = GetResultCodeDescription(code) +
                          "\r\nПозиция в чеке: " + std::to_string(r + 1) + ") " + row.Name;
      return code;
    }
  }
  return rc::kOk;
}

// ---- Defaults of the fiscal operations ------------------------------------------------------

int TBaseFR::OpenDay(const std::string&, const std::string&, DocumentResult&,
                     std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintReceipt(const Receipt&, DocumentResult&, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::Encash(std::int32_t, Currency, DocumentResult&, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintXReport(DocumentResult&, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintExtReport(const ExtReportRequest&, DocumentResult&,
                            std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintZReport(DocumentResult&, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::GetCountersInfo(Variant& countersTable, Variant& paymentTable,
                             std::string& resultDescription) {
  countersTable = Variant();
  paymentTable = Variant();
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::GetLastDocInfo(DocumentResult&, std::int32_t&, Currency&,
                            std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::OpenDrawer(std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::GetFPStateInfo(FPStateInfo& state, std::string& resultDescription) {
  state.SerialNumber.clear();
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::GetDateTime(OleDate&, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::SetDateTime(OleDate, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintText(const std::string&, bool, std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}
int TBaseFR::PrintEGAISSubReport(const EGAISSubReport&, DocumentResult&,
                                 std::string& resultDescription) {
  resultDescription.clear();
  return rc::kCommandNotSupported;
}

}  // namespace feliks::fiscal
