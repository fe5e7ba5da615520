// TBaseFR: the fiscal-printer layer of the driver object. It registers the nineteen fiscal host
// methods and the fiscal settings, unpacks and checks the host's InData, calls one virtual
// fiscal operation per method and packs its outputs into OutData when it succeeds.
//
// The virtual operations answer 1003 ("Команда не поддерживаеся устройством") here, so a driver
// overrides only what its device can do; the three template operations work over the
// process-wide template store and renderer.
//
// InData kinds are checked before anything else: a missing element, an element of the wrong
// kind, receipt tables of the wrong dimension counts and required cells that are missing or do
// not convert answer 1004 without touching the register.
#pragma once

#include <cstdint>
#include <string>

#include "core/variant.h"
#include "fiscal/host_tables.h"
#include "framework/base_vorn_device.h"

namespace feliks::fiscal {

// The four outputs of every document-printing operation.
struct DocumentResult {
  std::int32_t DayNum = -1;
  std::int32_t RecNum = -1;
  std::int32_t DocumentNum = -1;
  OleDate RecDate;  // the local date and time of the call unless the operation sets it
};

struct FPStateInfo {
  std::int32_t DrawerState = -1;
  std::int32_t KeyState = -1;
  std::int32_t RecState = -1;
  std::int32_t JrnState = -1;
  std::int32_t SlpEmpty = -1;
  std::int32_t DayState = -1;
  std::int32_t FMState = -1;
  std::int32_t EKLZState = -1;
  std::int32_t CoverOpen = -1;
  std::int32_t FPState = -1;
  std::string SerialNumber;
};

struct ExtReportRequest {
  std::int32_t ReportType = 0;
  OleDate BeginDate;
  OleDate EndDate;
  std::int32_t BeginDay = 0;
  std::int32_t EndDay = 0;
  std::int32_t EKLZKPKNumber = 0;
};

struct EGAISSubReport {
  std::string INN;
  std::string KPP;
  std::string QRCodeData;
  std::string Footprint;
};

class TBaseFR : public framework::TBaseVornDevice {
 public:
  // Department and tax-group limits of ValidateItemTable; -1 = no limit.
  std::int32_t MinDept() const { return FMinDept; }
  std::int32_t MaxDept() const { return FMaxDept; }
  std::int32_t MinTax() const { return FMinTax; }
  std::int32_t MaxTax() const { return FMaxTax; }
  void SetDeptLimits(std::int32_t minDept, std::int32_t maxDept) {
    FMinDept = minDept;
    FMaxDept = maxDept;
  }
  void SetTaxLimits(std::int32_t minTax, std::int32_t maxTax) {
    FMinTax = minTax;
    FMaxTax = maxTax;
  }
  // Printable characters per receipt line.
  std::uint8_t LineLen() const { return FLineLen; }

  // Checks every row of a fiscal receipt's item table against the limits: 0, 1004 (a row that
  // cannot be read), 3013 (department) or 3010 (tax group) with the row named in
  // `resultDescription`.
  int ValidateItemTable(const Variant& itemTable, std::string& resultDescription) const;

  // ---- Fiscal operations (1003 unless a driver overrides them) ----------------------------
  virtual int OpenDay(const std::string& cashierID, const std::string& cashierName,
                      DocumentResult& doc, std::string& resultDescription);
  virtual int PrintReceipt(const Receipt& receipt, DocumentResult& doc,
                           std::string& resultDescription);
  virtual int Encash(std::int32_t encashmentType, Currency sum, DocumentResult& doc,
                     std::string& resultDescription);
  virtual int PrintXReport(DocumentResult& doc, std::string& resultDescription);
  virtual int PrintExtReport(const ExtReportRequest& request, DocumentResult& doc,
                             std::string& resultDescription);
  virtual int PrintZReport(DocumentResult& doc, std::string& resultDescription);
  virtual int PrintTemplateDocument(const Variant& data, std::int32_t templateNumber,
                                    std::int32_t unused, bool noCut,
                                    std::string& resultDescription);
  virtual int GetCountersInfo(Variant& countersTable, Variant& paymentTable,
                              std::string& resultDescription);
  virtual int GetLastDocInfo(DocumentResult& doc, std::int32_t& recType, Currency& recSum,
                             std::string& resultDescription);
  virtual int OpenDrawer(std::string& resultDescription);
  virtual int GetFPStateInfo(FPStateInfo& state, std::string& resultDescription);
  virtual int GetDateTime(OleDate& fpDate, std::string& resultDescription);
  virtual int SetDateTime(OleDate fpDate, std::string& resultDescription);
  virtual int PrintText(const std::string& text, bool noCut, std::string& resultDescription);
  virtual int UploadTemplate(std::int32_t templateNumber, const std::string& description,
                             std::string& resultDescription, const Variant& sections);
  virtual int DownloadTemplate(std::int32_t templateNumber, std::string& description,
                               std::string& resultDescription, Variant& sections);
  virtual int PrintEGAISSubReport(const EGAISSubReport& report, DocumentResult& doc,
                                  std::string& resultDescription);

 protected:
  void RegisterMethods() override;
  void DeclareSettings() override;
  void OnSetDeviceInfo() override;
  void AfterInitialize() override;

  std::uint8_t FLineLen = 24;

 private:
  using Handler = int (TBaseFR::*)(const Variant&, Variant&, int, std::string&);
  // Host adapters: check and unpack InData, call the operation, pack OutData on success.
  int OpenDayMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintReceiptMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int EncashMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintXReportMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintExtReportMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintZReportMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintTemplateDocumentMethod(const Variant& in, Variant& out, int timeOut,
                                  std::string& description);
  int GetCountersInfoMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int GetLastDocInfoMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int OpenDrawerMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int GetFPStateInfoMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int GetDateTimeMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int SetDateTimeMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintTextMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int UploadTemplateMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int DownloadTemplateMethod(const Variant& in, Variant& out, int timeOut,
                             std::string& description);
  int OpenCheckMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int CancelCheckMethod(const Variant& in, Variant& out, int timeOut, std::string& description);
  int PrintEGAISSubReportMethod(const Variant& in, Variant& out, int timeOut,
                                std::string& description);

  std::int32_t FMinDept = -1;
  std::int32_t FMaxDept = -1;
  std::int32_t FMinTax = -1;
  std::int32_t FMaxTax = -1;
};

// OutData of a document operation: [DayNum, RecNum, DocumentNum, RecDate].
Variant DocumentResultToVariant(const DocumentResult& doc);
// DocumentResult with the defaults a call starts from (RecDate = now).
DocumentResult NewDocumentResult();

}  // namespace feliks::fiscal
