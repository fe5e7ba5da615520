// TDriver: the Феликс-РМК register driver, the object the host creates ("VornEq.FeliksRMK").
// It binds the fiscal layer to one register through its own TFeliksRMK command object
// (FDevice): connection settings, enabling and disabling, device information, result texts from
// the register's message table, the connection test of the settings window, and every fiscal
// operation.
//
// Every operation leaves the register outside any mode and without a receipt open, however it
// ends (RegisterSession). A receipt is never lost or printed twice: when the answer to closing
// it is lost, the driver asks the register what happened before it answers the host; when the
// register cannot tell (3011), the driver remembers the receipt and settles it before the next
// document (SettleUnresolvedReceipt), so the host's retry of the same sale is not printed again.
// A cash operation whose answer is lost is settled the same way by the drawer's contents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device/feliks_rmk.h"
#include "fiscal/base_fr.h"
#include "fiscal/unsettled_record.h"
#include "fiscal/virtual_register.h"
#include "framework/kept_file.h"
#include "framework/object_factory.h"

namespace feliks::fiscal {

class TDriver : public TBaseFR {
 public:
  // Talks to the register over COM "PortNumber", or to the virtual register
  // (virtual_register.h) while the setting "VirtualDevice" is on.
  TDriver();
  // Talks to the register over `line` instead (tests, tools); `line` must outlive the object.
  explicit TDriver(device::SerialLine& line);
  ~TDriver() override;

  // The model found when the register was connected.
  device::TDeviceModel Model() const;
  device::TFeliksRMK& Device() { return *FDevice; }
  const std::string& ECRSerialNum() const { return FECRSerialNum; }
  // Seconds since 1970 UTC, by default the computer's clock: the time an unsettled operation
  // is stamped with and judged by against kRetryWindowSeconds (tests inject their fake clock).
  using WallClock = std::function<std::int64_t()>;
  void SetWallClock(WallClock clock) { FWallClock = std::move(clock); }
  // How the record of an unsettled operation reaches the disk: by default the kept-file
  // functions; tests inject a folder that refuses writes or removals.
  struct RecordFiles {
    std::function<framework::ReadFileResult(const std::string&, std::size_t, std::string&)> read =
        framework::ReadWholeFile;
    std::function<bool(const std::string&, std::string_view)> replace =
        framework::ReplaceFileDurably;
    std::function<bool(const std::string&)> remove = framework::RemoveKeptFile;
  };
  void SetRecordFiles(RecordFiles files) { FRecordFiles = std::move(files); }

  std::string GetDriverResultDescription(int resultCode) const override;
  bool DeviceTest(std::string& resultDescription) override;
  // The common settings window (Windows); true when the user closed it with OK.
  bool ShowSettingsWindow() override;

  // Connects to COM `port` (the virtual register instead when `virtualRegister`, for a driver
  // without a line of its own) at `baud` with the connection password `password`, reads the
  // state and the model and describes them in `resultDescription` (one fact a line). The port
  // is closed afterwards in every case, even when the driver was enabled.
  int TestConnection(int port, int baud, std::string_view password, std::string& resultDescription,
                     bool virtualRegister);
  // Whether the setting "VirtualDevice" is on; a value that reads as no Boolean is off.
  bool VirtualRegisterChosen() const;
  // "PortNumber" as "Enable" opens it: a whole number 1..256, else 0, which no port has.
  int PortNumberSetting() const;
  // The register's shift, receipt and document numbers and date after a document: the shift
  // number raised by one, receipt and document numbers lowered by one (the register reports
  // the current shift's predecessor and the next receipt).
  int ReadFiscalParams(DocumentResult& doc);
  // `count` empty lines; the first failure ends it.
  int FeedLines(std::uint8_t count);

  // Single register calls of the report window (it enters and leaves the mode itself).
  int EnterMode(std::uint8_t mode);
  void ExitMode();
  int XReport();
  int ZReport();
  int PrintExtReportDate(OleDate beginDate, OleDate endDate, bool extended);
  int PrintExtReportNumber(std::int32_t beginNum, std::int32_t endNum, bool extended);

  // ---- The register's own tables (the settings windows and the host's service commands) ----
  // Each call is one or two field commands; the register must be in mode 4 (EnterMode(4)).
  // Header rows are 1..10, footer rows 11..20; a row the register lacks answers 3647.
  int GetHeaderFooter(std::uint8_t num, std::string& text);
  int SetHeaderFooter(std::uint8_t num, std::string_view text);
  // Operators 1..30. The password is up to 8 hexadecimal digits (longer is cut to 8); the name
  // is cut to the printed line width. The password goes first; the name only after it.
  int GetOperator(std::uint8_t num, std::string& name, std::string& password);
  int SetOperator(std::uint8_t num, std::string_view name, std::string_view password);
  // Departments 1..16: name cut to the line width, tax rate in percent with two decimals and
  // the regional decimal separator ("18,00"). The rate is written first, the name after it.
  int GetSection(std::uint8_t num, std::string& name, std::string& tax);
  int SetSection(std::uint8_t num, std::string_view name, std::string_view tax);
  // Main options: table 2, row 1, field `num`, one byte (Boolean: any non-zero reads true).
  int GetCommonValueBool(std::uint8_t num, bool& value);
  int SetCommonValueBool(std::uint8_t num, bool value);
  int GetCommonValueByte(std::uint8_t num, std::uint8_t& value);
  int SetCommonValueByte(std::uint8_t num, std::uint8_t value);

  // ---- Fiscal operations -------------------------------------------------------------------
  int OpenDay(const std::string& cashierID, const std::string& cashierName, DocumentResult& doc,
              std::string& resultDescription) override;
  int PrintReceipt(const Receipt& receipt, DocumentResult& doc,
                   std::string& resultDescription) override;
  int Encash(std::int32_t encashmentType, Currency sum, DocumentResult& doc,
             std::string& resultDescription) override;
  int PrintXReport(DocumentResult& doc, std::string& resultDescription) override;
  int PrintExtReport(const ExtReportRequest& request, DocumentResult& doc,
                     std::string& resultDescription) override;
  int PrintZReport(DocumentResult& doc, std::string& resultDescription) override;
  int GetCountersInfo(Variant& countersTable, Variant& paymentTable,
                      std::string& resultDescription) override;
  int GetLastDocInfo(DocumentResult& doc, std::int32_t& recType, Currency& recSum,
                     std::string& resultDescription) override;
  int OpenDrawer(std::string& resultDescription) override;
  int GetFPStateInfo(FPStateInfo& state, std::string& resultDescription) override;
  int GetDateTime(OleDate& fpDate, std::string& resultDescription) override;
  int SetDateTime(OleDate fpDate, std::string& resultDescription) override;
  int PrintText(const std::string& text, bool noCut, std::string& resultDescription) override;
  int PrintEGAISSubReport(const EGAISSubReport& report, DocumentResult& doc,
                          std::string& resultDescription) override;

 protected:
  void DeclareSettings() override;
  void OnSetDeviceInfo() override;
  int OnEnable(std::string& resultDescription) override;
  int OnDisable(std::string& resultDescription) override;
  void AfterInitialize() override;
  void BeforeDestroy() override;
  // Marks the device information of a driver set to the virtual register.
  void SettingsChanged() override;
  // The port and the operating system's reason beside 1011 and 1012, the port and speed that
  // got no answer beside 1007.
  std::string DescribeFailure(int resultCode) const override;

 private:
  int PrintFiscalReceipt(const Receipt& receipt, DocumentResult& doc);
  int PrintNonFiscalReceipt(const Receipt& receipt, DocumentResult& doc);
  int PrintNonFiscalItem(const ItemRow& item);
  int PrintNonFiscalTail(const Receipt& receipt);
  // How many times the register's state is read to learn what became of a document whose
  // answer was lost (ResolveLostClose, ResolveLostCash), within the operation's recovery budget
  // (device/link_recovery.h).
  static constexpr int kOutcomeReadAttempts = 3;
  // What became of a receipt whose closing answer was lost: 0 (printed), the link code (still
  // open, to be cancelled) or 3011 (unknown).
  int ResolveLostClose(int closeCode, int receiptNumberBefore, bool& printed);
  // Before a receipt, a shift opening or a Z report (the documents that move or restart the
  // receipt numbering), while a fiscal receipt answered 3011 is recorded: reads the
  // register's receipt counter. `registered` is set when the counter moved by exactly one since
  // that receipt began and `digest` (the new receipt's InData; none for other documents) is that
  // receipt's: the register printed it, and this call is the host's retry. Any read answer
  // removes the record, as does any document here when the record is a cash operation; a
  // failed read keeps it and answers the failure (nothing else is sent). A record that cannot
  // be removed settles nothing: the call is refused (RecordStuck). `began`, when given, takes
  // the recorded receipt's date for a retry.
  int SettleUnresolvedReceipt(const std::uint64_t* digest, bool& registered,
                              std::optional<OleDate>* began = nullptr);
  int SettleBeforeDocument() {
    bool registered = false;
    return SettleUnresolvedReceipt(nullptr, registered);
  }
  // What became of a cash operation whose answer was lost: 0 (the drawer holds `drawerAfter`,
  // what the operation leaves) or `code`; `unknown` when the drawer could not be read.
  int ResolveLostCash(int code, Currency drawerAfter, bool& unknown);
  // Before a cash operation, while an unsettled operation is recorded: reads the drawer.
  // `moved` is set when the record is a cash operation, the new one is the same (direction and
  // amount) and the drawer holds what the recorded one would have left: the host is retrying
  // it. Any read answer removes the record (a receipt's too: this is another fiscal document);
  // a failed read keeps it and answers the failure (nothing else is sent).
  int SettleUnresolvedCash(Currency amount, bool& moved);
  int PrintCentered(std::string_view text);
  int PrintEGAISLines(const EGAISSubReport& report, const std::string& serial,
                      const DocumentResult& current, std::int32_t recNum);
  // Keeps `record`, stamped now and with this register's serial number, until it is settled:
  // in its file beside the debug log, written through to the disk before the host's call
  // returns, or in this object when the file cannot be written.
  void KeepUnsettled(UnsettledRecord record);
  // The unsettled operation of this register (this object's, or one a previous object or
  // process left in the file). One older than kRetryWindowSeconds is settled here as "not a
  // retry"; a damaged or foreign file is ignored and removed, with a line in the debug log.
  std::optional<UnsettledRecord> Unsettled();
  // Removes the record; false when its file is still there.
  bool ForgetUnsettled();
  // The answer to a document while the record cannot be removed: a retry answered from it
  // would be answered again by every later call, in any process, so nothing is settled and
  // nothing printed until the folder takes the removal.
  int RecordStuck();
  std::string UnsettledFile() const;
  // A line of the debug log that must not break the call when the log cannot be written.
  void LogNote(std::string_view name, std::string_view text);
  // Writes a "COMM" line of the wire trace to the debug log. The command object traces only
  // when FELIKS_TRACE asked for it at enable, so that by default each host call keeps its two
  // lines.
  void TraceToLog(std::string_view line);

  device::SerialLine* FLine = nullptr;   // the line FDevice is made on; none: FOwnLine
  std::unique_ptr<DriverLine> FOwnLine;  // COM ports and the virtual register
  std::unique_ptr<device::TFeliksRMK> FDevice;
  std::string FECRSerialNum;
  // The operation whose outcome the register could not tell (a fiscal receipt that answered
  // 3011, or a cash operation), kept here only when its file could not be written; otherwise
  // the file beside the debug log is the one record (unsettled_record.h).
  std::optional<UnsettledRecord> FUnsettled;
  WallClock FWallClock;
  RecordFiles FRecordFiles;
};

// The driver object as the host bindings create it (construction steps already run).
framework::ObjectPtr<TDriver> CreateDriver();
// The same driver on another line than a COM port.
framework::ObjectPtr<TDriver> CreateDriver(device::SerialLine& line);

}  // namespace feliks::fiscal
