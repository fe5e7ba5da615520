// The dispatch entry point as a host binding uses it: names, identifiers, argument handling,
// error output and exceptions.
#include <functional>

#include "framework/result_detail.h"
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// Lookup ignores case, Cyrillic included. A name registered twice resolves to its first
// registration, and a longer name or an empty one does not match.
TEST_F(DriverTest, NamesResolveCaseInsensitivelyToTheFirstEntry) {
  struct Case {
    const char* name;
    const char* resolvesTo;  // nullptr: unknown
  } cases[] = {
      {"Open", "Open"},     {"oPEN", "Open"}, {"OPEN", "Open"},   {"печать", "Печать"},
      {"ПЕЧАТЬ", "Печать"}, {"DUP", "Dup"},   {"Opens", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The identifier is seeded with a value other than -1, which proves that a failed lookup
    // writes -1 itself.
    std::int32_t id = 12345;
    const std::int32_t status = driver->GetIDsOfNames(c.name, id);
    if (c.resolvesTo == nullptr) {
      EXPECT_EQ(status, status::kNotImpl);
      EXPECT_EQ(id, -1);
    } else {
      EXPECT_EQ(status, status::kOk);
      ASSERT_GE(id, 0);
      // The resolved identifier indexes Methods(), and that entry's Name keeps the spelling it was
      // registered with.
      EXPECT_EQ(driver->Methods()[static_cast<std::size_t>(id)].Name, c.resolvesTo);
    }
  }
  // The second "dup" entry exists but is never reached by name.
  EXPECT_EQ(Call("dup", {}).result, Variant(1));
}

// Invoke checks the flags and the identifier before any handler runs. Without kDispatchMethod the
// call fails with kFail, an identifier outside the table gives kMemberNotFound, and the method
// flag combined with a property get is accepted.
TEST_F(DriverTest, InvokeRefusesBadIdentifiersAndFlagsWithoutRunningAnything) {
  const std::int32_t swap = driver->FindMethod("Swap");
  const std::int32_t size = static_cast<std::int32_t>(driver->Methods().size());
  struct Case {
    std::int32_t id;
    std::uint16_t flags;
    std::int32_t status;
  } cases[] = {
      {swap, 0, status::kFail},
      {swap, kDispatchPropertyGet, status::kFail},
      {kMaxDispId, kDispatchMethod, status::kFail},
      {-1, kDispatchMethod, status::kMemberNotFound},
      {size, kDispatchMethod, status::kMemberNotFound},
      {swap, kDispatchMethod | kDispatchPropertyGet, status::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " flags " << c.flags);
    // Swap writes argument 0 plus "!" into argument 1, so if argument 1 still reads "b"
    // afterwards, no handler ran on the refused call.
    InvokeResult call = driver->Invoke(c.id, c.flags, {Variant("a"), Variant("b")});
    EXPECT_EQ(call.status, c.status);
    EXPECT_EQ(call.params[1], Variant(c.status == status::kOk ? "a!" : "b"));
  }
}

// An object whose table reaches past the reserved identifier range.
class HugeTable : public TBaseObject {
 public:
  // This registers kMaxDispId + 1 private methods on top of the base ones, so entries exist at
  // kMaxDispId and beyond.
  void Initialize() override {
    TBaseObject::Initialize();
    for (int i = 0; i <= kMaxDispId; ++i) {
      RegisterPrivateMethod("m", [](ParamArray&) { return Variant(true); });
    }
  }
};

TEST(DispatchLimits, IdentifierOfTheReservedRangeIsRefusedEvenWhenTheTableIsThatLong) {
  auto object = CreateObject<HugeTable>();
  EXPECT_EQ(object->Invoke(kMaxDispId - 1, kDispatchMethod, {}).status, status::kOk);
  // The identifier just below the limit runs. kMaxDispId itself is refused with kFail even though
  // an entry sits there.
  EXPECT_EQ(object->Invoke(kMaxDispId, kDispatchMethod, {}).status, status::kFail);
}

// A public method needs a third argument of an integer kind. Text, double and Empty time-outs are
// refused with kInvalidArg, 16-bit and byte integers are accepted, and a fourth argument does not
// cause a refusal.
TEST_F(DriverTest, PublicMethodNeedsAnIntegerTimeOut) {
  struct Case {
    const char* what;
    ParamArray params;
    std::int32_t status;
  } cases[] = {
      {"two arguments", {Variant("in"), Variant("out")}, status::kInvalidArg},
      {"text time-out", {Variant("in"), Variant("out"), Variant("5")}, status::kInvalidArg},
      {"double time-out", {Variant("in"), Variant("out"), Variant(5.0)}, status::kInvalidArg},
      {"Empty time-out", {Variant("in"), Variant("out"), Variant()}, status::kInvalidArg},
      {"16-bit time-out", {Variant("in"), Variant("out"), Variant(std::int16_t{7})}, status::kOk},
      {"byte time-out", {Variant("in"), Variant("out"), Variant(std::uint8_t{7})}, status::kOk},
      {"fourth argument", {Variant("in"), Variant("out"), Variant(7), Variant("x")}, status::kOk},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    InvokeResult call = Call("Echo", c.params);
    EXPECT_EQ(call.status, c.status);
    if (c.status == status::kOk) {
      EXPECT_EQ(call.result, Variant(true));
      EXPECT_EQ(call.params[1], Variant("in"));
    } else {
      EXPECT_EQ(call.params[1], Variant("out"));  // arguments untouched
      EXPECT_TRUE(call.result.IsEmpty());
    }
  }
}

TEST_F(DriverTest, SixteenBitArgumentsArriveWidened) {
  // The value written back into argument 1 is an Int32 42, which shows the 16-bit time-out was
  // widened on its way to the handler.
  InvokeResult call = Call("Echo", {Variant(), Variant(), Variant(std::int16_t{42})});
  ASSERT_EQ(call.status, status::kOk);
  EXPECT_EQ(call.params[1].Kind(), VarKind::Int32);
  EXPECT_EQ(call.params[1], Variant(42));
}

// A failed public method still returns status kOk with result false. Output 1 is a zero-based
// array of code and text. An empty text falls back to the driver's text for the code, and for an
// unknown code such as 55 to a generic text.
TEST_F(DriverTest, FailedPublicCallGivesFalseAndTheErrorArray) {
  struct Case {
    const char* method;
    Variant inData;
    ParamArray expected;
  } cases[] = {
      // No text of its own: the concrete driver's text for the code.
      {"Fail",
       List({Variant(rc::kNoAnswer), Variant("")}),
       {Variant(rc::kNoAnswer), Variant("Касса не отвечает")}},
      {"Fail",
       List({Variant(rc::kBadParameters), Variant("")}),
       {Variant(rc::kBadParameters), Variant("Ошибка входных параметров команды")}},
      {"Fail", List({Variant(55), Variant("")}), {Variant(55), Variant("Неизвестная ошибка")}},
      // The handler's own text reaches the host unchanged.
      {"Fail",
       List({Variant(rc::kNoAnswer), Variant("своё")}),
       {Variant(rc::kNoAnswer), Variant("своё")}},
      {"Throw", Variant(), {Variant(rc::kUnknownError), Variant("сбой внутри метода")}},
      // A conversion failing inside the handler (InData is not an array).
      {"Fail", Variant("x"), {Variant(rc::kUnknownError)}},
      {"ExtFail",
       Variant(),
       {Variant(rc::kPaymentMismatch), Variant("Сумма оплаты не соответствует сумме документа"),
        Variant("подробности")}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.method);
    InvokeResult call = CallPublic(c.method, c.inData);
    // A failure inside a handler is reported through the output array, never through the call
    // status.
    ASSERT_EQ(call.status, status::kOk);
    EXPECT_EQ(call.result, Variant(false));
    ASSERT_TRUE(call.params[1].IsArray());
    const VariantArray& out = call.params[1].AsArray();
    EXPECT_EQ(out.Lower(), 0);
    if (c.expected.size() == 1) {  // only the code is fixed; the text is the conversion's
      EXPECT_EQ(out.Size(), 2u);
      EXPECT_EQ(out.At(0), c.expected[0]);
      EXPECT_FALSE(out.At(1).AsString().empty());
    } else {
      EXPECT_EQ(out.Elements(), c.expected);
    }
  }
}

TEST_F(DriverTest, ExtDataIsResetBeforeEveryPublicCall) {
  // ExtFail leaves a third element in its output. The following Fail has only two elements, so
  // nothing from the earlier call carries over.
  CallPublic("ExtFail");
  InvokeResult call = CallPublic("Fail", List({Variant(rc::kNoAnswer), Variant("")}));
  EXPECT_EQ(call.params[1].AsArray().Size(), 2u);
}

TEST_F(DriverTest, SucceedingPublicCallWritesBackWhatTheHandlerStored) {
  InvokeResult silent = CallPublic("Silent");
  EXPECT_EQ(silent.result, Variant(true));
  // Silent stores nothing, so output 1 comes back Empty instead of keeping the value the host
  // passed in.
  EXPECT_TRUE(silent.params[1].IsEmpty()) << "the host's value is discarded";

  InvokeResult echo = CallPublic("Echo", List({Variant(1), Variant("ab")}));
  EXPECT_EQ(echo.result, Variant(true));
  EXPECT_EQ(echo.params[1], List({Variant(1), Variant("ab")}));
  // Echo's stored output goes to argument 1, and InData in argument 0 comes back as it was sent.
  EXPECT_EQ(echo.params[0], List({Variant(1), Variant("ab")}));
}

TEST_F(DriverTest, PrivateMethodSeesAndWritesEveryArgument) {
  // A private method gets the raw argument list with no time-out check. Its return value becomes
  // the call result: Swap returns argument 2, which is 3.
  InvokeResult call = Call("Swap", {Variant("abc"), Variant("old"), Variant(3)});
  ASSERT_EQ(call.status, status::kOk);
  EXPECT_EQ(call.result, Variant(3));
  EXPECT_EQ(call.params[1], Variant("abc!"));
  EXPECT_EQ(call.params[2], Variant(3));
}

TEST_F(DriverTest, ExceptionInPrivateMethodBecomesAutomationException) {
  // An exception leaving a private handler becomes kDispException with code 1001. The exception's
  // text becomes the description, the source names the exception type, and the result stays Empty.
  InvokeResult call = Call("Boom", {Variant("x")});
  EXPECT_EQ(call.status, status::kDispException);
  ASSERT_TRUE(call.exception.has_value());
  EXPECT_EQ(call.exception->code, 1001);
  EXPECT_EQ(call.exception->description, "private failure");
  EXPECT_NE(call.exception->source.find("logic_error"), std::string::npos)
      << call.exception->source;
  EXPECT_TRUE(call.result.IsEmpty());
}

TEST_F(DriverTest, UnknownNameThroughCallMethod) {
  // An unknown name through Call gives kNotImpl, and no handler runs.
  EXPECT_EQ(Call("NoSuchMethod", {}).status, status::kNotImpl);
}

// The detail is the object's own: the host's output keeps [code, text], each call starts
// without a detail, and a call that succeeds leaves none behind.
TEST_F(DriverTest, DetailStaysBesideTheHostOutput) {
  // The host sees only kBadParameters with the generic text, while the object keeps the detail
  // naming the row and column.
  const InvokeResult refused = CallPublic("Refuse");
  EXPECT_EQ(refused.params[1],
            List({Variant(rc::kBadParameters), Variant("Ошибка входных параметров команды")}));
  EXPECT_EQ(driver->LastResultDetail(),
            "ItemTable row 2, column 4: a number is needed, got \"52,90\"");
  // A successful call clears the detail left by the refused one.
  CallPublic("Silent");
  EXPECT_EQ(driver->LastResultDetail(), "");

  struct Case {
    const char* what;
    std::function<InvokeResult()> call;
    const char* detail;
  } cases[] = {
      {"a setting of the wrong kind", [&] { return CallPublic("SettingInt", Variant("Model")); },
       "Setting \"Model\": an integer is needed, got String"},
      {"TimeOut not an integer",
       [&] {
         // The offending text is quoted in the detail.
         return Call("Echo", {Variant(), Variant(), Variant("abc")});
       },
       "TimeOut: an integer is needed, got \"abc\""},
      {"control characters of the input shown escaped",
       [&] {
         // Control characters are written as \x escapes in upper-case hex, so ESC becomes \x1B and
         // BEL becomes \x07, and printable characters stay as they are.
         return Call("Echo", {Variant(), Variant(), Variant("\x1B[2J\a1")});
       },
       "TimeOut: an integer is needed, got \"\\x1B[2J\\x071\""},
      {"TimeOut missing",
       [&] {
         // With only two arguments the time-out is reported as missing, not as the wrong kind.
         return Call("Echo", {Variant(), Variant()});
       },
       "TimeOut: missing"},
      {"Init without a manager",
       [&] {
         // The detail names the argument, what it should be, and the kind and value that arrived
         // instead, here Integer 5.
         return Call("Init", {Variant(5), Variant()});
       },
       "Init argument 0 (the equipment manager): an object is needed, got Integer 5"},
      {"Open without a name",
       [&] {
         // An Empty first argument counts as missing.
         return Call("Open", {Variant(), Variant()});
       },
       "Open argument 0 (the device identifier): missing"},
      {"SetSettings without a table", [&] { return CallPublic("SetSettings", Variant(3)); },
       "InData: an array holding the settings table is needed, got Integer 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calling Silent first clears any detail left by the previous case.
    CallPublic("Silent");
    const InvokeResult r = c.call();
    EXPECT_EQ(driver->LastResultDetail(), c.detail);
    if (r.status == status::kOk && r.params.size() > 1 && r.params[1].IsArray()) {
      // Whenever the host's output is an array, it holds at most the code and the text.
      EXPECT_LE(r.params[1].AsArray().Size(), 2u);  // no detail in the host's output
    }
  }
}

// SetErrorOutData can be called without an object. An empty description is replaced by the
// framework's text for the code, which differs from the test driver's own text for the same code.
// A non-empty description is kept, and a non-Empty extra value becomes a third element.
TEST(ErrorOutput, DescriptionFallsBackToTheFrameworkText) {
  Variant out;
  TBaseObject::SetErrorOutData(rc::kNoAnswer, "", Variant(), out);
  EXPECT_EQ(out, List({Variant(rc::kNoAnswer), Variant("Устройство не отвечает")}));
  TBaseObject::SetErrorOutData(3009, "текст", Variant(7), out);
  EXPECT_EQ(out, List({Variant(3009), Variant("текст"), Variant(7)}));
}

// What a refusal quotes of the host's value is safe to print and says what to change.
TEST(DetailNeeded, QuotesInputSafelyAndPointsAtTheDecimalDot) {
  const Locale& locale = SystemLocale();
  // A single comma in a number-like string adds a hint that rewrites it with a dot. With two
  // commas there is no single sensible rewrite, so no hint is added.
  EXPECT_EQ(DetailNeeded("a number", Variant("52,90"), locale),
            "a number is needed, got \"52,90\" (use a dot for the decimals: \"52.90\")");
  EXPECT_EQ(DetailNeeded("a number", Variant("5,2,1"), locale),
            "a number is needed, got \"5,2,1\"");
  // Control characters in the quoted input are escaped in the same way as in the TimeOut detail.
  EXPECT_EQ(DetailNeeded("a number", Variant("\x1B]0;x\a"), locale),
            "a number is needed, got \"\\x1B]0;x\\x07\"");
}

}  // namespace
}  // namespace feliks::framework::testing
