// Request bytes of the register commands and how their answers are read.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/register_errors.h"
#include "support/scripted_peer.h"

namespace feliks::device {
namespace {

using testing::ScriptedPeer;

// Builds raw bytes from int literals; each value is narrowed to char, so a byte such as 0x8F keeps
// its bit pattern even where char is signed.
ByteString B(std::initializer_list<int> bytes) {
  ByteString s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Converts to Currency units of 1/10000, rounding half away from zero so binary error cannot lose
// a unit: 0.015 * 10000 is about 149.99999, and adding 0.5 truncates to 150; -5 gives -50000.5,
// truncated toward zero to -50000.
Currency Money(double v) {
  return Currency{static_cast<std::int64_t>(v * 10000 + (v < 0 ? -0.5 : 0.5))};
}

class Commands : public ::testing::Test {
 protected:
  // Members are built in declaration order, so peer exists before dev's constructor receives it.
  Commands() : dev(peer) {}
  // Sent messages as "CODE: data" lines.
  std::vector<std::string> Sent() const {
    // Renders each recorded message as its command byte in hex, plus ": " and the data bytes when
    // there are any, e.g. "92: 00 01"; a message without data stays bare, like "52".
    std::vector<std::string> out;
    for (std::size_t i = 0; i < peer.messages.size(); ++i) {
      const std::string data = peer.DataHex(i);
      out.push_back(ToHex(ByteString(1, static_cast<char>(peer.CodeOf(i)))) +
                    (data.empty() ? "" : ": " + data));
    }
    return out;
  }
  // Every request gets the same answer; the lambda holds its own copy of a.
  void Answer(ByteString a) {
    peer.answer = [a](const ByteString&) { return a; };
  }
  ScriptedPeer peer;
  TFeliksRMK dev;
};

using Lines = std::vector<std::string>;

// One scenario: op runs against a fresh register and must return 0, and sent lists every message
// it produced, in order, in the form Sent() uses.
struct RequestCase {
  const char* name;
  std::function<int(TFeliksRMK&)> op;
  Lines sent;
};

// Numbers go out as packed BCD, two digits per byte: in the first case price 12.34 appears as "00
// 00 00 12 34", quantity 1.5 as "00 00 00 15 00" with three decimals, and department 12 as "12".
// Prices round to two decimals half to even, so 0.015 becomes 0.02 and 0.005 becomes 0.
const RequestCase kRequests[] = {
    {"sale item 12.34 x 1.5, department 12",
     [](TFeliksRMK& d) {
       // With item names off no name line precedes the item; in the second case, which leaves the
       // setting alone, a 4C line with the cleaned name comes first.
       d.SetPrintItemName(false);
       if (const int r = d.OpenReceipt(1); r != 0) return r;
       return d.RegisterItem("Хлеб", Money(12.34), 1.5, 12);
     },
     {"92: 00 01", "48: 00 00 00 00 12 34 00 00 00 15 00 12"}},
    {"item name line before the item",
     [](TFeliksRMK& d) {
       if (const int r = d.OpenReceipt(1); r != 0) return r;
       // TAB becomes a space and the 0x01 byte is dropped, giving "Ab c" in the 4C line.
       return d.RegisterItem("Ab\tc\x01", Money(1), 1, 1);
     },
     {"92: 00 01", "4C: 41 62 20 63", "48: 00 00 00 00 01 00 00 00 00 10 00 01"}},
    {"return item has no department",
     [](TFeliksRMK& d) {
       d.SetPrintItemName(false);
       if (const int r = d.OpenReceipt(2); r != 0) return r;
       // A receipt opened with type 2 sends the item as 57, whose data ends after the quantity
       // without a department byte.
       return d.RegisterItem("x", Money(0.015), 2, 3);
     },
     {"92: 00 02", "57: 00 00 00 00 00 02 00 00 00 20 00"}},
    {"price 0.005 rounds to even 0",
     [](TFeliksRMK& d) {
       d.SetPrintItemName(false);
       if (const int r = d.OpenReceipt(1); r != 0) return r;
       return d.RegisterItem("x", Currency{50}, 1, 1);
     },
     {"92: 00 01", "48: 00 00 00 00 00 00 00 00 00 10 00 01"}},
    {"negative percentage discount",
     [](TFeliksRMK& d) { return d.Discount(1, 0, Money(-5)); },
     {"43: 00 01 00 01 00 05 00"}},
    {"amount discount",
     [](TFeliksRMK& d) { return d.Discount(1, 1, Money(10.5)); },
     {"43: 00 01 01 00 00 00 00 10 50"}},
    {"cash out 100.00",
     [](TFeliksRMK& d) { return d.Encash(Money(-100)); },
     {"4F: 00 00 00 01 00 00"}},
    {"cash in 10.00", [](TFeliksRMK& d) { return d.Encash(Money(10)); }, {"49: 00 00 00 00 10 00"}},
    {"close receipt",
     [](TFeliksRMK& d) { return d.CloseReceipt(1, Currency{}); },
     {"4A: 00 01 00 00 00 00 00"}},
    {"open shift",
     [](TFeliksRMK& d) { return d.OpenDay(); },
     {"9A: 00 8D 93 8B 85 82 8E 89 20 97 85 8A"}},
    {"period report by dates",
     [](TFeliksRMK& d) {
       // Only day, month and two-digit year reach the request; the 13 hours of the first date
       // leave no trace.
       return d.PrintRepByDates(MakeOleDate(2024, 1, 1, 13), MakeOleDate(2024, 1, 31), true);
     },
     {"AC: 00 01 01 24 31 01 24"}},
    {"short report by shifts",
     [](TFeliksRMK& d) { return d.PrintRepByDays(1, 1234, false); },
     {"AD: 01 00 01 12 34"}},
    {"journal", [](TFeliksRMK& d) { return d.PrintDayJournal(42); }, {"AA: 00 42"}},
    {"EAN-13 without its check digit",
     [](TFeliksRMK& d) { return d.PrintBarcode(btEAN13, "4600000000017"); },
     {"C2: 00 34 36 30 30 30 30 30 30 30 30 30 31 3E"}},
    {"EAN-8",
     [](TFeliksRMK& d) { return d.PrintBarcode(btEAN8, "12345670"); },
     {"C2: 01 31 32 33 34 35 36 37 3E"}},
    {"enter mode with the operator password",
     [](TFeliksRMK& d) {
       d.SetOperatorPwd("12345678");
       // Entering a mode sends 52 twice before 56, which carries the mode and the password as four
       // BCD bytes, left-padded with zeros.
       return d.EnterMode(1);
     },
     {"52", "52", "56: 01 12 34 56 78"}},
    {"enter mode with a given password",
     [](TFeliksRMK& d) { return d.EnterMode(4, "30"); },
     {"52", "52", "56: 04 00 00 00 30"}},
    {"set date and time",
     [](TFeliksRMK& d) { return d.SetDateTime(MakeOleDate(2049, 12, 31, 23, 59, 59)); },
     {"64: 31 12 49", "4B: 23 59 59"}},
    {"read register",
     [](TFeliksRMK& d) {
       int v = 0;
       // The register number goes out as a plain binary byte, 13 as 0D, unlike the BCD fields
       // elsewhere.
       return d.GetRegAsInt(13, 0, 0, v, 0);
     },
     {"91: 0D 00 00"}},
    {"operator with 4-digit password",
     [](TFeliksRMK& d) { return d.SetOperator(5, "Иванов", "1234"); },
     {"50: 03 00 05 01 00 00 12 34", "50: 03 00 05 02 88 A2 A0 AD AE A2"}},
    {"empty header line is one zero byte",
     [](TFeliksRMK& d) { return d.SetHeaderFooter(2, ""); },
     {"50: 06 00 02 01 00"}},
    {"header line cut to the line length",
     [](TFeliksRMK& d) { return d.SetHeaderFooter(1, std::string(30, 'x')); },
     {"50: 06 00 01 01 " + ToHex(std::string(24, 'x'))}},
    {"header line cleaned as printed text: no CR, LF, ESC, BEL, zero; TAB as a space",
     [](TFeliksRMK& d) { return d.SetHeaderFooter(3, std::string("a\r\nb\x1B\x07\tc\0d", 10)); },
     {"50: 06 00 03 01 " + ToHex("ab cd")}},
    {"a line of control bytes only is an empty line",
     [](TFeliksRMK& d) { return d.SetHeaderFooter(4, std::string("\r\n\0", 3)); },
     {"50: 06 00 04 01 00"}},
    {"department name cleaned too",
     [](TFeliksRMK& d) { return d.SetSection(2, "A\nB", "0"); },
     {"50: 08 00 02 01 00 00", "50: 07 00 02 01 " + ToHex("AB")}},
    {"general option",
     [](TFeliksRMK& d) { return d.SetCommonValueBool(7, true); },
     {"50: 02 00 01 07 01"}},
    {"cut on the 24-column model sends nothing", [](TFeliksRMK& d) { return d.Cut(); }, {}},
    {"zero discount sends nothing", [](TFeliksRMK& d) { return d.Discount(1, 1, Currency{}); }, {}},
    {"zero cash sends nothing", [](TFeliksRMK& d) { return d.Encash(Currency{}); }, {}},
};

// Each case gets its own peer and register, so messages and open-receipt state cannot carry over
// between cases; the formatting repeats Sent() because that helper reads the fixture's peer.
TEST_F(Commands, RequestBytes) {
  for (const auto& c : kRequests) {
    SCOPED_TRACE(c.name);
    ScriptedPeer p;
    TFeliksRMK d(p);
    EXPECT_EQ(c.op(d), 0);
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < p.messages.size(); ++i) {
      const std::string data = p.DataHex(i);
      sent.push_back(ToHex(ByteString(1, static_cast<char>(p.CodeOf(i)))) +
                     (data.empty() ? "" : ": " + data));
    }
    EXPECT_EQ(sent, c.sent);
  }
}

struct GuardCase {
  const char* name;
  std::function<int(TFeliksRMK&)> op;
  int expected;
};

// The bounds follow the field sizes: two BCD bytes hold four digits, so a tax rate of 100.00 and
// shift 10000 do not fit, and a row is one byte, so 256 cannot be addressed.
const GuardCase kGuards[] = {
    {"item without a receipt", [](TFeliksRMK& d) { return d.RegisterItem("x", Money(1), 1, 1); },
     3655},
    {"payment type 5",
     [](TFeliksRMK& d) {
       Currency b, c;
       return d.PayReceipt(5, Money(1), b, c);
     },
     rc::kPaymentOutOfRange},
    {"payment type 0",
     [](TFeliksRMK& d) {
       Currency b, c;
       return d.PayReceipt(0, Money(1), b, c);
     },
     rc::kPaymentOutOfRange},
    {"EAN-13 with 12 digits", [](TFeliksRMK& d) { return d.PrintBarcode(btEAN13, "460000000001"); },
     rc::kBadParameters},
    {"EAN-13 with 14 digits",
     [](TFeliksRMK& d) { return d.PrintBarcode(btEAN13, "46000000000171"); }, rc::kBadParameters},
    {"EAN-8 with 7 digits", [](TFeliksRMK& d) { return d.PrintBarcode(btEAN8, "1234567"); },
     rc::kBadParameters},
    {"QR data needing 16 blocks",
     [](TFeliksRMK& d) { return d.PrintBarcode(btQR, std::string(480, 'q')); }, rc::kBadParameters},
    {"tax rate 100 % does not fit two BCD bytes",
     [](TFeliksRMK& d) { return d.SetFieldAsCurrency(8, 1, 1, Money(100)); }, rc::kBadParameters},
    {"mistyped tax rate", [](TFeliksRMK& d) { return d.SetSection(1, "x", "18%"); },
     rc::kBadParameters},
    {"row 256 cannot be addressed", [](TFeliksRMK& d) { return d.SetFieldAsStr(6, 256, 1, "x"); },
     rc::kBadParameters},
    {"amount beyond 32 bits", [](TFeliksRMK& d) { return d.Encash(Currency::FromUnits(30000000)); },
     rc::kBadParameters},
    {"negative price",
     [](TFeliksRMK& d) {
       if (const int r = d.OpenReceipt(1); r != 0) return r;
       return d.RegisterItem("x", Money(-1), 1, 1);
     },
     rc::kBadParameters},
    {"shift number 10000", [](TFeliksRMK& d) { return d.PrintDayJournal(10000); },
     rc::kBadParameters},
};

TEST_F(Commands, GuardsSendNothing) {
  for (const auto& c : kGuards) {
    SCOPED_TRACE(c.name);
    ScriptedPeer p;
    TFeliksRMK d(p);
    EXPECT_EQ(c.op(d), c.expected);
    std::size_t sent = p.messages.size();
    // Guards that need an open receipt send 92 first; only that leading message is forgiven, and
    // anything after it fails the count.
    if (!p.messages.empty() && p.CodeOf(0) == 0x92) --sent;  // the receipt it opened first
    EXPECT_EQ(sent, 0u);
  }
}

TEST_F(Commands, QrBlocks) {
  // 40 bytes go out as a 32-byte block, then the last 8 bytes padded with zeros to 32, then a
  // closing block of 32 zeros.
  ASSERT_EQ(dev.PrintBarcode(btQR, std::string(40, 'Q')), 0);
  const std::string q = ToHex(std::string(32, 'Q'));
  const std::string z = ToHex(std::string(24, '\0'));
  const std::string zero32 = ToHex(std::string(32, '\0'));
  EXPECT_EQ(Sent(), (Lines{"C2: 15 " + q, "C2: 25 " + ToHex(std::string(8, 'Q')) + " " + z,
                           "C2: 05 " + zero32}));

  peer.messages.clear();
  // Exactly 32 bytes still send a second block, all zeros, before the closing one.
  ASSERT_EQ(dev.PrintBarcode(btQR, std::string(32, 'Q')), 0);
  EXPECT_EQ(Sent(), (Lines{"C2: 15 " + q, "C2: 25 " + zero32, "C2: 05 " + zero32}));

  peer.messages.clear();
  ASSERT_EQ(dev.PrintBarcode(btQR, "Ж"), 0);  // UTF-8 bytes as they are
  // Only the prefix is compared: the command byte, the first block's marker and the two UTF-8
  // bytes.
  EXPECT_EQ(Sent().front().substr(0, 13), "C2: 15 D0 96 ");
}

TEST_F(Commands, QrStopsAtTheFirstRefusedBlock) {
  peer.answer = [](const ByteString&) { return ByteString("\x55\x14", 2); };
  // In every pairing shown here a register error byte b comes back as 3501 + b: 0x14 is 20, giving
  // 3521, just as 0x8C (140) gives 3641 below. After the refusal neither a further block nor the
  // closing block is sent.
  EXPECT_EQ(dev.PrintBarcode(btQR, std::string(40, 'Q')), 3521);
  EXPECT_EQ(peer.messages.size(), 1u);
}

TEST_F(Commands, PrintStringCutsAt42BeforeSanitizing) {
  // The first byte is a control byte; the string is cut to 42 bytes first and cleaned afterwards,
  // so dropping the 0x01 leaves 41 'a', not 42.
  std::string fifty(1, '\x01');
  fifty.append(49, 'a');
  ASSERT_EQ(dev.PrintString(fifty), 0);
  EXPECT_EQ(peer.DataHex(0), ToHex(std::string(41, 'a')));
  // Cleaning turns TAB and the UTF-8 no-break space into plain spaces and drops the newline.
  EXPECT_EQ(SanitizeText("a\tb\xC2\xA0"
                         "c\n"),
            "a b c");
}

// A state record (answer of 0x3F) with the given fields.
ByteString StateRecord(ByteString date /* yy mm dd hh mi ss */, int recState = 0) {
  // Layout as the reads below check it: byte 0 is 0x55, 1 the cashier, 3..8 date and time in BCD
  // as yy mm dd hh mi ss, 9 flags, 10..13 the serial number as BCD digits, 15..16 the version, 17
  // the mode, 18..19 the receipt number, 20..21 the shift number, 22 the receipt state and 23..27
  // the receipt sum.
  ByteString s(30, '\0');
  s[0] = 0x55;
  s[1] = 0x07;  // cashier 7
  s.replace(3, 6, date);
  s[9] = 0x0A;  // flags
  s.replace(10, 4, B({0x12, 0x34, 0x56, 0x78}));
  // Low byte first: 34 12 is read as 0x1234.
  s.replace(15, 2, B({0x34, 0x12}));
  s[17] = 0x01;
  s.replace(18, 2, B({0x00, 0x42}));
  s.replace(20, 2, B({0x01, 0x23}));
  s[22] = static_cast<char>(recState);
  // Five BCD bytes 00 00 01 23 45 are read with two decimals as 123.45.
  s.replace(23, 5, B({0x00, 0x00, 0x01, 0x23, 0x45}));
  return s;
}

TEST_F(Commands, StateRecord) {
  Answer(StateRecord(B({0x26, 0x12, 0x31, 0x23, 0x59, 0x58})));
  TECRState s;
  ASSERT_EQ(dev.GetECRState(s), 0);
  EXPECT_EQ(s.Cashier, 7);
  EXPECT_EQ(SplitOleDate(s.ECRDateTime), (DateTimeParts{2026, 12, 31, 23, 59, 58, 0}));
  EXPECT_EQ(s.Flags, 0x0A);
  EXPECT_EQ(s.SerialNum, "12345678");
  EXPECT_EQ(s.SoftVersion, 0x1234);
  EXPECT_EQ(s.ECRMode, 1);
  EXPECT_EQ(s.RecNumber, 42);
  EXPECT_EQ(s.DayNumber, 123);
  EXPECT_EQ(s.RecSum, Money(123.45));

  // The fiscal parameters come from the same record: shift 123, and both receipt and document
  // number equal the receipt number 42.
  int day = 0, rec = 0, doc = 0;
  OleDate date;
  ASSERT_EQ(dev.GetFiscalParams(day, rec, doc, date), 0);
  EXPECT_EQ(day, 123);
  EXPECT_EQ(rec, 42);
  EXPECT_EQ(doc, 42);

  // 31 February: the computer's clock stands in.
  Answer(StateRecord(B({0x26, 0x02, 0x31, 0x10, 0x00, 0x00})));
  // Taken before the read, so a fallback to the local clock must give a day no earlier than this.
  const OleDate before = LocalNow();
  ASSERT_EQ(dev.GetECRState(s), 0);
  EXPECT_GE(s.ECRDateTime.days, before.days);

  // One byte short of the 30-byte record; both the state read and the serial-number read refuse
  // it.
  Answer(ByteString(29, '\x55'));
  EXPECT_EQ(dev.GetECRState(s), rc::kProtocolError);
  std::string serial;
  EXPECT_EQ(dev.GetECRSerialNum(serial), rc::kProtocolError);
}

TEST_F(Commands, CancelReceiptOnlyWhenOneIsOpen) {
  // Receipt state 0 in byte 22: only the state request 3F goes out and no cancel follows.
  Answer(StateRecord(B({0x26, 0x01, 0x01, 0, 0, 0}), 0));
  ASSERT_EQ(dev.CancelReceipt(), 0);
  EXPECT_EQ(Sent(), (Lines{"3F"}));

  peer.messages.clear();
  // The command byte sits at index 2, after the two bytes the trace test shows masked as the
  // connection password.
  peer.answer = [](const ByteString& m) -> std::optional<ByteString> {
    if (static_cast<std::uint8_t>(m[2]) == 0x3F)
      return StateRecord(B({0x26, 0x01, 0x01, 0, 0, 0}), 1);
    return ByteString("\x55\x9A", 2);  // any code: the cancel is not classified
  };
  EXPECT_EQ(dev.CancelReceipt(), 0);
  EXPECT_EQ(Sent(), (Lines{"3F", "59"}));
}

TEST_F(Commands, ReceiptTypeFollowsOpenCloseAndFailures) {
  Answer(ByteString("\x55\x9B", 2));  // 155: a receipt is already open
  // 155 gives 3656, again 3501 plus the byte; a failed open leaves the receipt type at 0.
  EXPECT_EQ(dev.OpenReceipt(1), 3656);
  EXPECT_EQ(dev.RecType(), 0);
  Answer(ByteString("\x55\x00", 2));
  // A successful open sets the receipt type, which the test expects to be 2 for type 7, and
  // closing clears it.
  EXPECT_EQ(dev.OpenReceipt(7), 0);
  EXPECT_EQ(dev.RecType(), 2);
  EXPECT_EQ(dev.CloseReceipt(1, Currency{}), 0);
  EXPECT_EQ(dev.RecType(), 0);
}

TEST_F(Commands, PaymentReadsBalanceAndChange) {
  // After 55 00 come two five-byte BCD amounts: zeros, then 00 00 00 01 50, which the test reads
  // as change 1.50.
  Answer(B({0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x50}));
  Currency balance, change;
  ASSERT_EQ(dev.PayReceipt(1, Money(100), balance, change), 0);
  // The request is a zero byte, payment type 1 and 100.00 as five BCD bytes.
  EXPECT_EQ(peer.DataHex(0), "00 01 00 00 01 00 00");
  EXPECT_EQ(change, Money(1.5));
  Answer(ByteString("\x55\x00", 2));
  // A bare success answer lacks the amounts and is a protocol error.
  EXPECT_EQ(dev.PayReceipt(1, Money(100), balance, change), rc::kProtocolError);
}

TEST_F(Commands, RegisterAndFieldReads) {
  Answer(B({0x55, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89}));
  int v = 0;
  // As an integer the digits give 123456789; as currency the same digits carry two decimals,
  // 1234567.89.
  ASSERT_EQ(dev.GetRegAsInt(1, 1, 0, v, 0), 0);
  EXPECT_EQ(v, 123456789);
  Currency cur;
  ASSERT_EQ(dev.GetRegAsCurr(1, 1, 0, cur, 6), 0);
  EXPECT_EQ(cur, Money(1234567.89));
  // The last argument is the number of data bytes read: 7 exceeds the 6 present and fails.
  EXPECT_EQ(dev.GetRegAsCurr(1, 1, 0, cur, 7), rc::kProtocolError);

  // Day, month, year, hour, minute, second in BCD: 31 12 25 08 30 00 is 31 December 2025, 08:30.
  Answer(B({0x55, 0x00, 0x31, 0x12, 0x25, 0x08, 0x30, 0x00}));
  OleDate d;
  ASSERT_EQ(dev.GetRegAsDateTime(17, 0, 0, d), 0);
  EXPECT_EQ(SplitOleDate(d), (DateTimeParts{2025, 12, 31, 8, 30, 0, 0}));
  Answer(B({0x55, 0x00, 0x31, 0x02, 0x25, 0x08, 0x30, 0x00}));
  // 31 February is refused here, whereas the state read above falls back to the local clock.
  EXPECT_EQ(dev.GetRegAsDateTime(17, 0, 0, d), rc::kProtocolError);

  Answer(B({0x55, 0x00, 0x8F, 0xE0, 0xA8, 0x00, 0x41}));  // "При", then padding
  std::string s;
  // The text ends at the first zero byte, so the 0x41 after it is dropped; the code page 866 bytes
  // come back as UTF-8.
  ASSERT_EQ(dev.GetHeaderFooter(1, s), 0);
  EXPECT_EQ(s, "При");

  Answer(B({0x55, 0x00, 0x18, 0x00}));
  std::string name, tax;
  ASSERT_EQ(dev.GetSection(1, name, tax), 0);
  // The tax bytes 18 00 give 18 and 00 joined by the system's decimal separator.
  EXPECT_EQ(tax, std::string("18") + SystemLocale().decimalSeparator + "00");

  Answer(B({0x55, 0x00, 0x00, 0x00, 0x00, 0x30}));
  std::string pwd;
  ASSERT_EQ(dev.GetOperator(1, name, pwd), 0);
  // Password bytes 00 00 00 30 come back as all eight digits, leading zeros kept.
  EXPECT_EQ(pwd, "00000030");
}

TEST_F(Commands, SetDateConfirmsOnceWhenAsked) {
  int dateCommands = 0;
  // Only the first date command gets error 22; every other request succeeds.
  peer.answer = [&](const ByteString& m) -> std::optional<ByteString> {
    if (static_cast<std::uint8_t>(m[2]) == 0x64 && dateCommands++ == 0)
      return ByteString("\x55\x16", 2);  // 22: confirm the date
    return ByteString("\x55\x00", 2);
  };
  EXPECT_EQ(dev.SetDateTime(MakeOleDate(2026, 5, 4, 3, 2, 1)), 0);
  // The date goes out once more, unchanged, before the time in 4B.
  EXPECT_EQ(Sent(), (Lines{"64: 04 05 26", "64: 04 05 26", "4B: 03 02 01"}));
}

struct ModelCase {
  const char* name;  // as the register reports it, code page 866
  TDeviceModel model;
  int lineLen;
};

TEST_F(Commands, EnableDetectsTheModel) {
  // Upper- and lower-case spellings of one name give the same model; an unrecognized name leaves
  // devUnknown with 24 columns.
  const ModelCase cases[] = {
      {"\x94\x85\x8B\x88\x8A\x91 - 80\x8A", devFeliks80K, 40},      // ФЕЛИКС - 80К
      {"\x94\xA5\xAB\xA8\xAA\xE1 - 80\xAA", devFeliks80K, 40},      // Феликс - 80к
      {"\x94\x85\x8B\x88\x8A\x91 \x90\x8C\x8A", devFeliksRMK, 24},  // ФЕЛИКС РМК
      {"\x94\x85\x8B\x88\x8A\x91 \x8F\x92\x8A", devUnknown, 24},    // ФЕЛИКС ПТК
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer p;
    // A5 answers 11 zero bytes followed by the name; the beep 47 gets no answer at all, yet Enable
    // still succeeds.
    p.answer = [&](const ByteString& m) -> std::optional<ByteString> {
      switch (static_cast<std::uint8_t>(m[2])) {
        case 0xA5:
          return ByteString(11, '\0') + c.name;
        case 0x47:
          return std::nullopt;  // beep: no answer
        case 0x46:
          return ByteString("\x55\x66", 2);  // line length not readable: the model's stands
        default:
          return ByteString("\x55\x00", 2);
      }
    };
    TFeliksRMK d(p);
    ASSERT_EQ(d.Enable(1, 115200), 0);
    EXPECT_EQ(d.Model(), c.model);
    EXPECT_EQ(d.LineLen(), c.lineLen);
    EXPECT_TRUE(d.Connected());
  }
}

TEST_F(Commands, EnableReadsTheLineLengthInModeFour) {
  ByteString lineLenAnswer("\x55\x00\x32", 3);  // table 2, row 1, field 55: 32 columns
  peer.answer = [&lineLenAnswer](const ByteString& m) -> std::optional<ByteString> {
    switch (static_cast<std::uint8_t>(m[2])) {
      case 0xA5:
        return ByteString(11, '\0') + "\x94\x85\x8B\x88\x8A\x91 \x90\x8C\x8A";
      case 0x47:
        return std::nullopt;
      case 0x46:
        return lineLenAnswer;
      default:
        return ByteString("\x55\x00", 2);
    }
  };
  ASSERT_EQ(dev.Enable(1, 115200), 0);
  EXPECT_EQ(dev.LineLen(), 32);
  // After the type query Enable enters mode 4 with password 30, reads table 2 row 1 field 0x37
  // (55), beeps, and leaves with two more 52 messages.
  EXPECT_EQ(Sent(),
            (Lines{"A5", "52", "52", "56: 04 00 00 00 30", "46: 02 00 01 37", "47", "52", "52"}));
  dev.Disable();
  // A width of 0 is ignored and the default of 24 columns stands.
  lineLenAnswer = ByteString("\x55\x00\x00", 3);  // a zero width is not taken
  ASSERT_EQ(dev.Enable(1, 115200), 0);
  EXPECT_EQ(dev.LineLen(), 24);
}

TEST_F(Commands, EnableWithoutRegisterGivesUpAndDisconnects) {
  // All six ENQs of one attempt meet silence.
  peer.faults.enqReplies = std::deque<testing::Reply>(6, testing::Reply::kSilence);
  EXPECT_EQ(dev.Enable(1, 115200), rc::kNoAnswer);
  EXPECT_FALSE(dev.Connected());
  // The model returns to devUnknown along with the connection.
  EXPECT_EQ(dev.Model(), devUnknown);
}

TEST_F(Commands, DeviceTypeRefusal) {
  // Here the error byte is the answer's first byte, with no leading 0x55: 0x8C (140) gives 3641.
  Answer(ByteString(12, '\0').replace(0, 1, "\x8C"));
  std::uint16_t major = 0, minor = 0;
  std::uint8_t lng = 0;
  std::string name;
  EXPECT_EQ(dev.GetDevType(major, minor, lng, name), 3641);
  // Eleven bytes are refused as a protocol error for this read.
  Answer(ByteString(11, '\0'));
  EXPECT_EQ(dev.GetDevType(major, minor, lng, name), rc::kProtocolError);
}

TEST_F(Commands, TraceMasksPasswords) {
  std::vector<std::string> lines;
  dev.SetTrace([&](std::string_view l) { lines.emplace_back(l); });
  dev.SetConnectPwd("1234");
  // The connection password fills the first two bytes of every message and the operator password
  // the mode request; the trace must show both as **.
  dev.SetOperatorPwd("87654321");
  (void)dev.EnterMode(1);  // only its trace line matters here
  dev.SetOperator(2, "A", "11223344");
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_EQ(all.find("12 34"), std::string::npos) << all;
  EXPECT_EQ(all.find("87 65"), std::string::npos) << all;
  EXPECT_EQ(all.find("11 22"), std::string::npos) << all;
  // The masked line still shows command 56 and mode 01 between the stars.
  EXPECT_NE(all.find("-> ** ** 56 01 ** ** ** **"), std::string::npos) << all;
}

TEST(RegisterErrors, Descriptions) {
  struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Нет ошибок"},
      {1007, "Устройство не отвечает"},
      {3501, "Неизвестная ошибка"},
      {3503, "Неизвестная ошибка"},
      {3727, "Неизвестная ошибка"},
      {3604, "Нет бумаги"},
      {3641, "Неверный пароль"},
      {3512, "Переполнение счетчика наличности "},
      {3726, "Неверный номер ЭКЛЗ"},
  };
  // Each code maps to its exact text, including the trailing space of 3512; codes without their
  // own entry, such as 3501, 3503 and 3727, get the generic text.
  for (const auto& c : cases) EXPECT_EQ(GetDeviceErrorDescription(c.code), c.text) << c.code;
}

TEST(RegisterErrors, TableIsCompleteAndUnique) {
  const auto table = RegisterErrorTable();
  // 102 entries with distinct codes, all within 3502..3726 and each with text; 3501 itself is
  // outside the table.
  EXPECT_EQ(table.size(), 102u);
  std::set<int> seen;
  for (const auto& e : table) {
    EXPECT_TRUE(seen.insert(e.code).second) << e.code;
    EXPECT_GT(e.code, 3501);
    EXPECT_LE(e.code, 3726);
    EXPECT_FALSE(e.text.empty()) << e.code;
  }
}

TEST(RegisterErrors, EveryNamedErrorByteHasItsText) {
  // The bytes the command object reports by name reach the host with their own message.
  struct Named {
    RegisterError error;
    std::string_view name;
    std::string_view text;
  };
// For each named error the list macro expands to one Named initializer carrying the enumerator's
// name as a string, while unnamed errors expand to nothing.
#define FELIKS_TEST_NAMED(name, byte, text) Named{RegisterError::name, #name, text},
#define FELIKS_TEST_UNNAMED(byte, text)
  const Named named[] = {FELIKS_REGISTER_ERRORS(FELIKS_TEST_NAMED, FELIKS_TEST_UNNAMED)};
#undef FELIKS_TEST_NAMED
#undef FELIKS_TEST_UNNAMED
  for (const Named& n : named) {
    SCOPED_TRACE(std::string(n.name));
    EXPECT_FALSE(n.text.empty());
    // Each named error must map through RegisterResult to a code whose description is the list's
    // text and whose table row carries the same name.
    EXPECT_EQ(GetDeviceErrorDescription(RegisterResult(n.error)), n.text);
    const auto table = RegisterErrorTable();
    const auto row = std::find_if(table.begin(), table.end(), [&](const ResultCodeEntry& e) {
      return e.code == RegisterResult(n.error);
    });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->name, n.name);
  }
  // Pins the conversion of one named error to a fixed code.
  EXPECT_EQ(RegisterResult(RegisterError::kNoPrinterLink), 3605);
  EXPECT_EQ(GetDeviceErrorDescription(RegisterResult(RegisterError::kReceiptClosed)),
            "Чек закрыт – операция невозможна");
}

}  // namespace
}  // namespace feliks::device
