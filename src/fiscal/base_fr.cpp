/*
 * Describes the fiscal methods to the host and supplies their defaults. Constexpr tables document
 * each method's InData and OutData fields, its nested tables, its result codes and an example, and
 * RegisterMethods binds every method name to its adapter and its doc. DeclareSettings adds the
 * fiscal settings after the base device's. AfterInitialize resets the line length and the
 * department and tax limits that ValidateItemTable checks receipt rows against. Each default
 * fiscal operation clears the description and answers kCommandNotSupported, and the two free
 * functions give the packed OutData and the starting value of the document operations.
 */
#include "fiscal/base_fr.h"

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "fiscal/host_tables.h"
#include "framework/result_detail.h"

namespace feliks::fiscal {

using framework::dtNumber;
using framework::dtString;

// The positions here follow kDocumentResult's order, DayNum first and RecDate last, so the list
// and that table have to change together.
Variant DocumentResultToVariant(const DocumentResult& doc) {
  return Variant(VariantArray::FromList(
      {Variant(doc.DayNum), Variant(doc.RecNum), Variant(doc.DocumentNum), Variant(doc.RecDate)}));
}

// Only RecDate is set: the three numbers keep the struct's -1, so an operation that sets none of
// them hands back -1 for each.
DocumentResult NewDocumentResult() {
  DocumentResult doc;
  doc.RecDate = LocalNow();
  return doc;
}

namespace {

using framework::FieldDoc;
using framework::MethodDoc;
using framework::TableDoc;

// What the host passes to and gets from each fiscal method (see framework/method_doc.h).
// rc::kRegisterErrorBase in a code list stands for every register error (3501 + its byte).
constexpr FieldDoc kDocumentResult[] = {
    {"DayNum", "Integer", true, "",
     "shift number: the open shift's; after a Z report the next shift's (the shift it closed is "
     "DayNum - 1)"},
    {"RecNum", "Integer", true, "",
     "receipt number: this receipt's; after another document the last receipt's"},
    {"DocumentNum", "Integer", true, "",
     "the same as RecNum: the register keeps no separate document number (the «ДОК» the tape "
     "prints counts every document and differs)"},
    {"RecDate", "Date", true, "",
     "date and time of the document by the register's clock (a retry after 3011 answered "
     "without printing: the printed receipt's)"},
};
// Each FieldDoc reads name, host type, whether it is required, the default text when it is not,
// and a description; both cashier fields may be left out and default to "".
constexpr FieldDoc kOpenDayIn[] = {
    {"CashierID", "String", false, "\"\"", "cashier's number"},
    {"CashierName", "String", false, "\"\"", "cashier's name"},
};
// All three are required; their cells are described by kReceiptTables below, and ValidateItemTable
// checks ItemTable's rows.
constexpr FieldDoc kPrintReceiptIn[] = {
    {"ItemTable", "Array 2-D", true, "", "the receipt's lines, one row each"},
    {"PaymentTable", "Array 2-D", true, "", "the payments, one row each"},
    {"CommonParameters", "Array 1-D", true, "", "the receipt as a whole"},
};
// Encash's InData: the type chooses the direction, and Sum is the one amount either way.
constexpr FieldDoc kEncashIn[] = {
    {"EncashmentType", "Integer", true, "", "0 a withdrawal, 1 a deposit"},
    {"Sum", "Currency", true, "", "the amount"},
};
// Only ReportType is required; the date pair serves the reports by dates and the shift pair the
// reports by shifts, and a type not listed answers 1003, which kExtReportCodes lists for this
// reason.
constexpr FieldDoc kExtReportIn[] = {
    {"ReportType", "Integer", true, "",
     "3 X report by cashiers, 4 X report by hours, 9 the journal of shift BeginDay, 12 fiscal "
     "memory by dates, 13 fiscal memory by shifts; any other type answers 1003"},
    {"BeginDate", "Date", false, "now", "first date (reports by dates)"},
    {"EndDate", "Date", false, "now", "last date (reports by dates)"},
    {"BeginDay", "Integer", false, "0", "first shift (reports by shifts)"},
    {"EndDay", "Integer", false, "0", "last shift (reports by shifts)"},
    {"EKLZKPKNumber", "Integer", false, "0", "not used"},
};
// Unused is required though nothing is printed from it; NoCut alone may be left out.
constexpr FieldDoc kTemplateDocumentIn[] = {
    {"DocumentData", "Array", true, "", "the document's data for the template"},
    {"TemplateNumber", "Integer", true, "", "the uploaded template's number"},
    {"Unused", "Integer", true, "", "checked, not used"},
    {"NoCut", "Boolean", false, "false", "true: do not cut the paper after the document"},
};
// The default GetCountersInfo resets both outputs to Empty, matching PaymentTable's "always Empty"
// here.
constexpr FieldDoc kCountersOut[] = {
    {"CountersTable", "Array 1-D", true, "", "the register's counters, elements 0 to 19"},
    {"PaymentTable", "Empty", true, "", "always Empty"},
};
// Position in this array is the element index, so the Empty placeholders must stay: removing
// Element3 would shift GrandTotal from element 19 to 18.
constexpr FieldDoc kCounterElements[] = {
    {"SalesMinusReturns", "Currency", false, "", "sales less returns of the shift"},
    {"SalesPlusReturns", "Currency", false, "", "sales and returns of the shift together"},
    {"CashInDrawer", "Currency", false, "",
     "cash in the drawer (the register's counter 13; «НАЛИЧНОСТЬ» on the X report)"},
    {"Element3", "Empty", false, "", ""},
    {"Element4", "Empty", false, "", ""},
    {"Sales", "Currency", false, "", "sales of the shift"},
    {"Returns", "Currency", false, "", "returns of the shift"},
    {"Element7", "Empty", false, "", ""},
    {"Element8", "Empty", false, "", ""},
    {"Element9", "Empty", false, "", ""},
    {"Element10", "Empty", false, "", ""},
    {"Element11", "Empty", false, "", ""},
    {"Element12", "Empty", false, "", ""},
    {"Element13", "Empty", false, "", ""},
    {"Element14", "Empty", false, "", ""},
    {"Register9", "Integer", false, "",
     "return receipts of the shift (the register's counter 9; «ЧЕКОВ ВОЗВРАТА»)"},
    {"Register8", "Integer", false, "",
     "sale receipts of the shift (the register's counter 8; «ЧЕКОВ ПРОДАЖИ»)"},
    {"Register5", "Currency", false, "",
     "cash taken out in the shift (the register's counter 5; «ВЫПЛАТЫ»)"},
    {"Register4", "Currency", false, "",
     "cash put in in the shift (the register's counter 4; «ВНЕСЕНИЯ»)"},
    {"GrandTotal", "Currency", false, "",
     "the running total of sales, never cleared (the register's counter 10; «НЕОБНУЛ. СУММА» on "
     "the X report)"},
};
// Unlike kDocumentResult, RecDate is the time of the call, and RecType and RecSum are not required
// because they come back Empty.
constexpr FieldDoc kLastDocOut[] = {
    {"DayNum", "Integer", true, "",
     "shift number: the open shift's, or after a Z report the next shift's"},
    {"RecNum", "Integer", true, "", "the last receipt's number"},
    {"DocumentNum", "Integer", true, "",
     "the same as RecNum: the register keeps no separate document number"},
    {"RecDate", "Date", true, "", "date and time of the call"},
    {"RecType", "Integer", false, "", "Empty: the register does not tell"},
    {"RecSum", "Currency", false, "", "Empty: the register does not tell"},
};
// The -1 answers match FPStateInfo's defaults, so a field an override leaves untouched reads -1;
// only SerialNumber is cleared by the default GetFPStateInfo.
constexpr FieldDoc kFPStateOut[] = {
    {"DrawerState", "Integer", true, "", "0 the drawer is open, 1 closed"},
    {"KeyState", "Integer", true, "", "-1 (the register does not tell)"},
    {"RecState", "Integer", true, "", "receipt tape: 0 ready, 2 out of paper"},
    {"JrnState", "Integer", true, "", "journal tape: -1 (the register has none)"},
    {"SlpEmpty", "Integer", true, "", "slip station: -1 (the register has none)"},
    {"DayState", "Integer", true, "", "0 the shift is open, 1 closed"},
    {"FMState", "Integer", true, "", "-1 (the register does not tell)"},
    {"EKLZState", "Integer", true, "", "-1 (the register does not tell)"},
    {"CoverOpen", "Integer", true, "", "1 the cover is open, 0 closed"},
    {"FPState", "Integer", true, "", "-1 (the register does not tell)"},
    {"SerialNumber", "String", true, "", "the register's serial number"},
};
// GetDateTime's single output.
constexpr FieldDoc kDateOut[] = {
    {"FPDate", "Date", true, "", "the register's date and time"},
};
// SetDateTime takes a Date value; kSetDateTimeDoc adds that the shift must be closed.
constexpr FieldDoc kDateIn[] = {
    {"FPDate", "Date", true, "", "the new date and time (a Date value, not a text)"},
};
// Each line of Text prints as its own line; the paper is cut unless NoCut is true.
constexpr FieldDoc kPrintTextIn[] = {
    {"Text", "String", true, "", "the text; each line is printed as a line"},
    {"NoCut", "Boolean", false, "false", "true: do not cut the paper afterwards"},
};
// Sections holds the four nested levels described by kTemplateTables.
constexpr FieldDoc kUploadTemplateIn[] = {
    {"TemplateNumber", "Integer", true, "", "the number to keep the template under"},
    {"Description", "String", true, "", "the template's description"},
    {"Sections", "Array 2-D", true, "", "the template's sections (tables below)"},
};
// The template's levels: each a 2-D [attribute, item] table, nested through its last column.
constexpr FieldDoc kTemplateSectionColumns[] = {
    {"Name", "String", true, "", "the section's name; DocumentData prints it by this name"},
    {"Fixed", "Boolean", true, "", "kept, not used in printing"},
    {"Predefined", "Boolean", true, "", "kept, not used in printing"},
    {"Lines", "Array 2-D", true, "", "the section's lines (Lines table)"},
};
// A line's nested table is Columns, the fourth cell, not the last: PrintEmptyData follows it, as
// in the UploadTemplate example's [false, 1, 1, {table}, false].
constexpr FieldDoc kTemplateLineColumns[] = {
    {"Fixed", "Boolean", true, "", "kept, not used in printing"},
    {"MinRows", "Integer", true, "", "rows the line takes at least"},
    {"MaxRows", "Integer", true, "", "rows it takes at most (wins over MinRows)"},
    {"Columns", "Array 2-D", true, "", "the line's columns, left to right (Columns table)"},
    {"PrintEmptyData", "Boolean", true, "",
     "false: the line is left out when DocumentData gives none of its parameters"},
};
// With the default 24-character row, the example's fixed 7-character "Сумма:" column leaves 17
// characters, all of which go to its one resizable column of weight 1. Fields, not DisplayType,
// holds the nested table.
constexpr FieldDoc kTemplateColumnColumns[] = {
    {"Fixed", "Boolean", true, "", "kept, not used in printing"},
    {"Resizable", "Boolean", true, "",
     "true: shares the room the other columns leave, Length being its weight"},
    {"Length", "Integer", true, "", "width in characters (or the weight)"},
    {"HorizontalAlign", "Integer", true, "", "0 left, 1 right, 2 centre"},
    {"VerticalAlign", "Integer", true, "", "0 top, 1 bottom, 2 centre"},
    {"TextPlacement", "Integer", true, "",
     "0 wrap over rows, 1 cut to one row, 2 a row of # when too long"},
    {"Size", "Boolean", true, "", "kept; the register prints plain text"},
    {"Bold", "Boolean", true, "", "kept; the register prints plain text"},
    {"Italic", "Boolean", true, "", "kept; the register prints plain text"},
    {"Underline", "Boolean", true, "", "kept; the register prints plain text"},
    {"Inversion", "Boolean", true, "", "kept; the register prints plain text"},
    {"Fields", "Array 2-D", true, "", "the column's fields, joined (Fields table)"},
    {"DisplayType", "Integer", false, "0", "0 text, 1 barcode, 2 image"},
};
// Name links a parameter field to DocumentData's Values; a field with IsParameter false prints
// Value instead.
constexpr FieldDoc kTemplateFieldColumns[] = {
    {"Name", "String", true, "", "the name DocumentData gives the value under"},
    {"Fixed", "Boolean", true, "", "kept, not used in printing"},
    {"Predefined", "Boolean", true, "", "kept, not used in printing"},
    {"Type", "Integer", true, "",
     "0 or 3 text, 1 number, 2 date and time, 6 binary as hexadecimal digit pairs"},
    {"Format", "String", true, "",
     "how a value is written: \"NFD=2\" (two decimals), \"DF=dd.MM.yyyy HH:mm\"; \"\" as it comes"},
    {"IsParameter", "Boolean", true, "", "true: the value comes from DocumentData"},
    {"Prefix", "String", true, "", "text before the value"},
    {"Postfix", "String", true, "", "text after the value"},
    {"Value", "String", true, "", "the text of a field that is no parameter"},
};
// Sections print in this table's order, not the template's, and a template section this table does
// not name is left out.
constexpr FieldDoc kTemplateDataColumns[] = {
    {"Section", "String", true, "",
     "a section's name (any case); sections print in this table's order, unnamed ones not at all"},
    {"Values", "Array 2-D", true, "",
     "the section's values: rows of [field name, value] (Values table)"},
};
// Each Values row pairs a parameter field's name with its value.
constexpr FieldDoc kTemplateValueColumns[] = {
    {"Field", "String", true, "", "a parameter field's name"},
    {"Value", "Any", true, "", "its value, of the field's Type"},
};
// DownloadTemplate's only input.
constexpr FieldDoc kTemplateNumberIn[] = {
    {"TemplateNumber", "Integer", true, "", "the template's number"},
};
// Sections come back as they were uploaded.
constexpr FieldDoc kDownloadTemplateOut[] = {
    {"Description", "String", true, "", "the template's description"},
    {"Sections", "Array", true, "", "the sections as uploaded"},
};
// OpenCheck's two fixed zero outputs.
constexpr FieldDoc kOpenCheckOut[] = {
    {"Reserved1", "Byte", true, "", "always 0"},
    {"Reserved2", "Byte", true, "", "always 0"},
};
// An empty INN or KPP falls back to the setting of that name declared in DeclareSettings; RecNum
// is echoed back in OutData.
constexpr FieldDoc kEGAISIn[] = {
    {"INN", "String", true, "", "the organisation's INN; \"\" takes the setting \"INN\""},
    {"KPP", "String", true, "", "the organisation's KPP; \"\" takes the setting \"KPP\""},
    {"RecNum", "Integer", true, "", "the receipt's number, given back in OutData"},
    {"QRCodeData", "String", true, "", "the text of the QR code"},
    {"Footprint", "String", true, "", "the document's footprint, printed under the code"},
};
// The receipt tables take their cell descriptions from the ItemTableColumns, PaymentTableColumns
// and CommonParameterElements in host_tables.h; CommonParameters is the one 1-D table, read by
// position.
constexpr TableDoc kReceiptTables[] = {
    {"ItemTable", "2-D [column, row], one row per receipt line", ItemTableColumns},
    {"PaymentTable", "2-D [column, row], one row per payment", PaymentTableColumns},
    {"CommonParameters", "1-D, element index = position", CommonParameterElements},
};
// The nesting runs Sections, Lines, Columns, Fields: a section row holds its lines in Lines, a
// line row its columns in Columns, a column row its fields in Fields.
constexpr TableDoc kTemplateTables[] = {
    {"Sections", "2-D [column, row], one row per section",
     [] { return std::span<const FieldDoc>(kTemplateSectionColumns); }},
    {"Lines", "2-D [column, row], one row per line of the section",
     [] { return std::span<const FieldDoc>(kTemplateLineColumns); }},
    {"Columns", "2-D [column, row], one row per column of the line",
     [] { return std::span<const FieldDoc>(kTemplateColumnColumns); }},
    {"Fields", "2-D [column, row], one row per field of the column",
     [] { return std::span<const FieldDoc>(kTemplateFieldColumns); }},
};
// DocumentData is one level deep: each section row carries its Values table.
constexpr TableDoc kTemplateDataTables[] = {
    {"DocumentData", "2-D [column, row], one row per section to print",
     [] { return std::span<const FieldDoc>(kTemplateDataColumns); }},
    {"Values", "2-D [column, row], one row per value",
     [] { return std::span<const FieldDoc>(kTemplateValueColumns); }},
};
// The Empty elements of kCounterElements are the ones left unfilled.
constexpr TableDoc kCountersTables[] = {
    {"CountersTable", "1-D, elements 0 to 19; the Empty ones are not filled",
     [] { return std::span<const FieldDoc>(kCounterElements); }},
};

// Short name so the code lists below stay on one line; it stands for every register error.
constexpr int R = rc::kRegisterErrorBase;
// kDocumentCodes serves the X and Z-free documents; 1004 is listed though the X report takes no
// InData.
constexpr int kDocumentCodes[] = {70, 1004, 1007, 1014, 3001, 3002, R};
// The documents that settle a receipt or cash operation left unsettled by 3011 also answer 1008
// while its record cannot be removed from the device's folder.
constexpr int kSettlingCodes[] = {70, 1004, 1007, 1008, 1014, 3001, 3002, R};
// Like kDocumentCodes plus 1003 for a ReportType the report does not support.
constexpr int kExtReportCodes[] = {70, 1003, 1004, 1007, 1014, 3001, 3002, R};
// A receipt adds 3010 to 3013 to the settling codes; the header names 3010 the tax-group and 3013
// the department limit that ValidateItemTable enforces.
constexpr int kReceiptCodes[] = {70, 1004, 1007, 1008, 1014, 3001, 3002, 3010, 3011, 3012, 3013, R};
// Reads take no InData, so 1004, which answers bad InData, is not among them.
constexpr int kReadCodes[] = {70, 1007, 1014, R};
// Writes take InData, so 1004 is added to the read codes.
constexpr int kWriteCodes[] = {70, 1004, 1007, 1014, R};
// Upload and download work over the process-wide template store, not the register, so neither 70
// nor any register error can come back.
constexpr int kTemplateCodes[] = {1004, 3007};
// Printing a template does reach the register, so it has the write codes plus 3007 from the
// template store.
constexpr int kPrintTemplateCodes[] = {70, 1004, 1007, 1014, 3007, R};

// Two item rows and two payment rows: 52.90 × 2.0 gives the first row's 105.80, and with 89.90 the
// rows add up to the 195.70 that CommonParameters' last two elements repeat; the payments of
// 100.00 and 200.00 cover it.
constexpr const char* kReceiptExample =
    R"([{"table": [["Хлеб", "", "", 1, {"currency": "52.90"}, 2.0, "", {"currency": "0"}, )"
    R"({"currency": "0"}, {"currency": "105.80"}], ["Молоко", "", "", 1, {"currency": "89.90"}, )"
    R"(1.0, "", {"currency": "0"}, {"currency": "0"}, {"currency": "89.90"}]]}, {"table": )"
    R"([[4, {"currency": "100.00"}, "", "Платежной картой"], [1, {"currency": "200.00"}, "", )"
    R"("Наличными"]]}, [0, true, 0, {"currency": "195.70"}, {"currency": "195.70"}]])";

// Opening a shift can settle an operation left unsettled by 3011, hence kSettlingCodes with 1008;
// the example gives CashierID then CashierName.
constexpr MethodDoc kOpenDayDoc{"Opens the shift.", kOpenDayIn, kDocumentResult,
                                kSettlingCodes,     {},         R"(["1", "Иванова А. П."])"};
// Uses kReceiptCodes, the only list with 3011, which this method's retry rule answers.
constexpr MethodDoc kPrintReceiptDoc{
    "Prints a receipt: fiscal (a sale or a return on the register) or a non-fiscal printout of "
    "it. All rows are read before the register is touched. After 3011 call it again with the "
    "same InData: the driver answers the receipt's numbers without printing it twice.",
    kPrintReceiptIn,
    kDocumentResult,
    kReceiptCodes,
    kReceiptTables,
    kReceiptExample};
// A settling document like OpenDay; the example deposits 500.00 (type 1).
constexpr MethodDoc kEncashDoc{"Deposits cash into the drawer or withdraws it.",
                               kEncashIn,
                               kDocumentResult,
                               kSettlingCodes,
                               {},
                               R"([1, {"currency": "500.00"}])"};
// No InData, so no input table; the output is the usual DocumentResult.
constexpr MethodDoc kXReportDoc{
    "Prints the X report (the shift so far).", {}, kDocumentResult, kDocumentCodes, {}, ""};
// The periodic report's result codes include 1003 for an unsupported type.
constexpr MethodDoc kExtReportDoc{"Prints a periodic report of the fiscal memory.",
                                  kExtReportIn,
                                  kDocumentResult,
                                  kExtReportCodes,
                                  {},
                                  ""};
// The Z report settles, so it shares kSettlingCodes with OpenDay and Encash.
constexpr MethodDoc kZReportDoc{
    "Prints the Z report and closes the shift.", {}, kDocumentResult, kSettlingCodes, {}, ""};
// The example's "Сумма" value 1094.03 is written with two decimals by the field's "NFD=2" format
// and gets " руб." from its Postfix.
constexpr MethodDoc kTemplateDocumentDoc{
    "Prints a document from an uploaded template: the sections DocumentData names, in its order, "
    "each line laid out in the setting \"MaxReceiptRowLength\" characters. For the template of "
    "\"UploadTemplate\"'s example, DocumentData `{\"table\": [[\"Талон\", {\"table\": "
    "[[\"Сумма\", 1094.03]]}]]}` prints \"Сумма:\" and \"1094.03 руб.\" on one line.",
    kTemplateDocumentIn,
    {},
    kPrintTemplateCodes,
    kTemplateDataTables,
    ""};
// Counters are read only; kCountersTables documents the 1-D CountersTable.
constexpr MethodDoc kCountersDoc{
    "Reads the register's money counters.", {}, kCountersOut, kReadCodes, kCountersTables, ""};
// Reads the last document's numbers without printing.
constexpr MethodDoc kLastDocDoc{
    "Reads the numbers of the last document.", {}, kLastDocOut, kReadCodes, {}, ""};
// OpenDrawer takes and gives nothing, so it answers only the read codes.
constexpr MethodDoc kOpenDrawerDoc{"Opens the cash drawer.", {}, {}, kReadCodes, {}, ""};
// Answers the eleven kFPStateOut fields.
constexpr MethodDoc kFPStateDoc{"Reads the register's state.", {}, kFPStateOut, kReadCodes, {}, ""};
// Reads the clock into FPDate.
constexpr MethodDoc kGetDateTimeDoc{
    "Reads the register's clock.", {}, kDateOut, kReadCodes, {}, ""};
// Setting the clock takes InData, so it uses the write codes with 1004.
constexpr MethodDoc kSetDateTimeDoc{
    "Sets the register's clock (the shift must be closed).", kDateIn, {}, kWriteCodes, {}, ""};
// Not fiscal, yet it uses the write codes since it prints on the register.
constexpr MethodDoc kPrintTextDoc{
    "Prints free text (not fiscal).", kPrintTextIn, {}, kWriteCodes, {},
    R"(["Строка текста", false])"};
// The example uploads template 7 with one section whose single line holds the two columns
// kTemplateColumnColumns' comment traces.
constexpr MethodDoc kUploadTemplateDoc{
    "Keeps a document template in the driver (for the process's life). A template is sections "
    "of lines of columns of fields, four nested tables: each row of a table holds the next "
    "table in its last cell. A line's columns share the printed row; a column prints its "
    "fields joined, each as Prefix, value, Postfix. The example keeps template 7: one section "
    "\"Талон\" of one line, a fixed column \"Сумма:\" and a column that takes the rest of the row "
    "for the parameter \"Сумма\" with two decimals and \" руб.\" after it.",
    kUploadTemplateIn,
    {},
    kTemplateCodes,
    kTemplateTables,
    R"([7, "Талон", {"table": [["Талон", false, false, {"table": [[false, 1, 1, {"table": [)"
    R"([false, false, 7, 0, 0, 0, false, false, false, false, false, {"table": [["", false, )"
    R"(false, 0, "", false, "", "", "Сумма:"]]}, 0], [false, true, 1, 1, 0, 0, false, false, )"
    R"(false, false, false, {"table": [["Сумма", false, false, 1, "NFD=2", true, "", " руб.", )"
    R"(""]]}, 0]]}, false]]}]]}])"};
// Gives back the description and sections under a template number; an unknown number can answer
// 3007.
constexpr MethodDoc kDownloadTemplateDoc{"Gives back an uploaded template.",
                                         kTemplateNumberIn,
                                         kDownloadTemplateOut,
                                         kTemplateCodes,
                                         {},
                                         ""};
// No codes are listed: the method answers without touching the register.
constexpr MethodDoc kOpenCheckDoc{
    "Answers at once (the register has no separate step).", {}, kOpenCheckOut, {}, {}, ""};
// Like OpenCheck, it answers without touching the register, with no InData and no OutData.
constexpr MethodDoc kCancelCheckDoc{
    "Answers at once (a receipt left open is cancelled by the next operation).",
    {},
    {},
    {},
    {},
    ""};
// Outputs DocumentResult like a fiscal document but lists only the write codes; the example leaves
// INN and KPP empty so the settings are taken.
constexpr MethodDoc kEGAISDoc{"Prints the alcohol-sale sub-report with its QR code.",
                              kEGAISIn,
                              kDocumentResult,
                              kWriteCodes,
                              {},
                              R"(["", "", 1, "https://check.example/?id=1", "0123456789"])"};

}  // namespace

// Registers the base device's methods first, then the nineteen fiscal ones.
void TBaseFR::RegisterMethods() {
  TBaseVornDevice::RegisterMethods();
  struct Entry {
    const char* name;
    Handler handler;
    const MethodDoc* doc;
  };
  // Static, so the table is built once; the docs it points to are namespace-level constants, so
  // the pointers stay valid for the process.
  static const Entry kMethods[] = {
      {"OpenDay", &TBaseFR::OpenDayMethod, &kOpenDayDoc},
      {"PrintReceipt", &TBaseFR::PrintReceiptMethod, &kPrintReceiptDoc},
      {"Encash", &TBaseFR::EncashMethod, &kEncashDoc},
      {"PrintXReport", &TBaseFR::PrintXReportMethod, &kXReportDoc},
      {"PrintExtReport", &TBaseFR::PrintExtReportMethod, &kExtReportDoc},
      {"PrintZReport", &TBaseFR::PrintZReportMethod, &kZReportDoc},
      {"PrintTemplateDocument", &TBaseFR::PrintTemplateDocumentMethod, &kTemplateDocumentDoc},
      {"GetCountersInfo", &TBaseFR::GetCountersInfoMethod, &kCountersDoc},
      {"GetLastDocInfo", &TBaseFR::GetLastDocInfoMethod, &kLastDocDoc},
      {"OpenDrawer", &TBaseFR::OpenDrawerMethod, &kOpenDrawerDoc},
      {"GetFPStateInfo", &TBaseFR::GetFPStateInfoMethod, &kFPStateDoc},
      {"GetDateTime", &TBaseFR::GetDateTimeMethod, &kGetDateTimeDoc},
      {"SetDateTime", &TBaseFR::SetDateTimeMethod, &kSetDateTimeDoc},
      {"PrintText", &TBaseFR::PrintTextMethod, &kPrintTextDoc},
      {"UploadTemplate", &TBaseFR::UploadTemplateMethod, &kUploadTemplateDoc},
      {"DownloadTemplate", &TBaseFR::DownloadTemplateMethod, &kDownloadTemplateDoc},
      {"OpenCheck", &TBaseFR::OpenCheckMethod, &kOpenCheckDoc},
      {"CancelCheck", &TBaseFR::CancelCheckMethod, &kCancelCheckDoc},
      {"PrintEGAISSubReport", &TBaseFR::PrintEGAISSubReportMethod, &kEGAISDoc},
  };
  // Each name is bound to its adapter and doc; the adapters run the matching virtual operation, so
  // an override changes behaviour without changing this table.
  for (const Entry& entry : kMethods)
    RegisterPublicMethod<TBaseFR>(entry.name, entry.handler, entry.doc);
}

// Declares the base device's settings first, then the fiscal ones.
void TBaseFR::DeclareSettings() {
  TBaseVornDevice::DeclareSettings();
  // Each declaration gives name, kind, default, caption and description. MaxReceiptRowLength's 24
  // equals the FLineLen that AfterInitialize sets, and the template printer lays lines out in this
  // setting's width. INN and KPP feed PrintEGAISSubReport when its own INN or KPP is empty.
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
  // The local array is handed to AddSettings in one call.
  AddSettings(settings);
}

// The base fills the device info first; only TypeName is then replaced.
void TBaseFR::OnSetDeviceInfo() {
  TBaseVornDevice::OnSetDeviceInfo();
  MutableDeviceInfo().TypeName = "FiscalPrinter";
}

// Runs after the base initialization and resets this layer's state to its defaults.
void TBaseFR::AfterInitialize() {
  TBaseVornDevice::AfterInitialize();
  // Same as the MaxReceiptRowLength default of 24.
  FLineLen = 24;
  // -1 switches both checks of ValidateItemTable off; limits a driver set before initialization
  // are cleared here, so it must set them afterwards.
  FMinDept = FMaxDept = FMinTax = FMaxTax = -1;
}

// Reads every row before judging any of it, stopping at the first failure. A row that cannot be
// read records its detail through SetResultDetail and answers kBadParameters without touching
// resultDescription; a limit failure instead writes the code's description and the row into
// resultDescription.
int TBaseFR::ValidateItemTable(const Variant& itemTable, std::string& resultDescription) const {
  // Anything but a 2-D array is refused before any row is read.
  if (!itemTable.IsArray() || itemTable.AsArray().Dims() != 2) {
    SetResultDetail("ItemTable: " +
                    framework::DetailNeeded("a 2-dimensional array", itemTable, GetLocale()));
    return rc::kBadParameters;
  }
  const VariantArray& table = itemTable.AsArray();
  // Dimension 1 is the row dimension of the [column, row] layout.
  const ArrayBound rows = table.Bound(1);
  // A limit counts only when both of its ends are set; a driver setting just the maximum gets no
  // check at all.
  const bool deptLimited = FMaxDept >= 0 && FMinDept >= 0;
  const bool taxLimited = FMaxTax >= 0 && FMinTax >= 0;
  // Computed in 64 bits so lower plus count cannot overflow a 32-bit bound.
  const std::int64_t end = std::int64_t{rows.lower} + rows.count;
  for (std::int64_t r = rows.lower; r < end; ++r) {
    ItemRow row;
    std::string detail;
    // The detail is gathered per row so it names the exact row that failed.
    if (ReadItemRow(table, static_cast<std::int32_t>(r), row, GetLocale(), &detail) != rc::kOk) {
      SetResultDetail(std::move(detail));
      return rc::kBadParameters;
    }
    int code = rc::kOk;
    // The department check comes first, so a row out of range for both department and tax reports
    // the department.
    if (deptLimited && (row.Department < FMinDept || row.Department > FMaxDept)) {
      code = rc::kDepartmentOutOfRange;
    }
    // Both tax groups are checked; a negative group is skipped as unset, and once code is set the
    // second group is no longer checked.
    for (std::int32_t tax : {row.TaxGroup, row.TaxGroup2}) {
      if (code == rc::kOk && taxLimited && tax >= 0 && (tax > FMaxTax || tax < FMinTax)) {
        code = rc::kTaxOutOfRange;
      }
    }
    if (code != rc::kOk) {
      // The position is r + 1, so with rows starting at 0 the first row reads "1) " followed by
      // its name.
      resultDescription = GetResultCodeDescription(code) +
                          "\r\nПозиция в чеке: " + std::to_string(r + 1) + ") " + row.Name;
      return code;
    }
  }
  // Every row was read and within the limits.
  return rc::kOk;
}

// ---- Defaults of the fiscal operations ------------------------------------------------------

int TBaseFR::OpenDay(const std::string&, const std::string&, DocumentResult&,
                     std::string& resultDescription) {
  // Each default clears the description and answers kCommandNotSupported, leaving its outputs as
  // the caller made them.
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
  // Unlike the other defaults, both outputs are reset to Empty here.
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
  // Only SerialNumber is reset; the numeric fields keep whatever the caller passed in.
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
