// A native-API equipment driver for the tests, written on TCustomNativeComponent. It offers the
// ten methods of a wrapped equipment driver and a few extra ones the tests use to look at the
// native side of a call. Its behaviour is steered through its own parameters (SetParameter):
//   FailOpen = true         "Open" answers false; "GetLastError" then gives "Bad port" and 7
//   DeviceTestAnswer = Int  "DeviceTest" answers the integer 1 instead of a Boolean
// Objects: "TestDriver" (interface revision 2004), "OldDriver" (revision 1000),
// "NoActions" ("GetAdditionalActions" answers false, "GetLastError" -> "No actions" [12]).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addins/native_component.h"
#include "core/text.h"

#if defined(_WIN32)
// The three exported entry points have to keep their plain C names so the host can look them up in
// the library.
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using feliks::Variant;
using feliks::addins::TCustomNativeComponent;
using feliks::addins::TNativeVariant;
using feliks::addins::VarArrayData;

// Returned as it is by GetParameters: parameters at the top level, inside pages and groups, a
// read-only date and a Hidden section.
constexpr const char* kParameterTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<Settings>
  <Parameter Name="Speed" TypeValue="Number" DefaultValue="9600" Caption="Скорость"/>
  <Page Caption="Связь">
    <Group Caption="Порт">
      <Parameter Name="Port" TypeValue="String" DefaultValue="COM1" Caption="Порт"
                 Description="Порт подключения"/>
      <Parameter Name="FailOpen" TypeValue="Boolean" DefaultValue="false" Caption="Сбой"/>
    </Group>
    <Parameter Name="DeviceTestAnswer" TypeValue="String" DefaultValue="Bool"/>
  </Page>
  <Page Caption="Прочее">
    <Parameter Name="Since" TypeValue="Date" DefaultValue="01.02.2020" ReadOnly="1"/>
  </Page>
  <Hidden><Parameter Name="Secret" TypeValue="String"/></Hidden>
</Settings>)";

// The second action has a caption but no Name attribute.
constexpr const char* kActions = R"(<Actions>
  <Action Name="Cut" Caption="Отрезать"/>
  <Action Caption="Без имени"/>
  <Action Name="Beep" Caption="Сигнал"/>
</Actions>)";

// A test driver built on the native component base; revision_ sets the interface revision reported
// by GetDescription, and actionsFail_ makes GetAdditionalActions fail.
class TestDriver : public TCustomNativeComponent {
 public:
  // Methods are registered in the constructor, so the table is complete before GetClassObject
  // hands the object to the host.
  TestDriver(int revision, bool actionsFail) : revision_(revision), actionsFail_(actionsFail) {
    Register();
  }

  // Only "Dynamic", in any case, is known as a dynamic method, with number 3; every other name
  // gives -1.
  std::int32_t FindDynamicMethod(std::string_view name) override {
    return feliks::text::EqualsNoCase(name, "Dynamic") ? 3 : -1;
  }
  // Example: with "x" as the only parameter the result is "dynamic 3 x"; at(0) throws if no
  // parameter is passed, while GetDynamicParamCount declares one.
  void CallDynamicMethod(std::int32_t number, VarArrayData& params, Variant& result) override {
    result = Variant("dynamic " + std::to_string(number) + " " + params.at(0).ToString());
  }
  std::int32_t GetDynamicParamCount(std::int32_t) override { return 1; }

  // Records the native type codes of every call before the base converts them.
  bool CallAsFunc(std::int32_t number, TNativeVariant* ret, TNativeVariant* params,
                  std::int32_t count) override {
    // The record is rebuilt for every call, so the "Types" method answers with its own call's
    // three parameters, because this override runs before the base reaches its lambda.
    types_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
      if (!types_.empty()) types_ += ",";
      types_ += std::to_string(params[i].type);
      // For 64-bit integers the value is appended as well, e.g. a code followed by ":5" for the
      // value 5, so that the tests can check what number arrived.
      if (params[i].type == feliks::addins::ntInt64)
        types_.append(1, ':').append(std::to_string(params[i].value.i64));
    }
    return TCustomNativeComponent::CallAsFunc(number, ret, params, count);
  }

 private:
  // Stores the text and code for "GetLastError" and gives the method's false result, as in return
  // Fail(...).
  Variant Fail(std::string text, int code) {
    lastError_ = std::move(text);
    lastCode_ = code;
    return Variant(false);
  }
  // False when the parameter was never set; otherwise compares its stored text with value,
  // ignoring case.
  bool Param(const std::string& name, std::string_view value) const {
    auto it = params_.find(name);
    return it != params_.end() && feliks::text::EqualsNoCase(it->second, value);
  }

  void Register() {
    mt_Add(
        "ПолучитьВерсию", "GetVersion", [](VarArrayData&) { return Variant("1.2.3"); }, 0);
    mt_Add(
        "ПолучитьОписание", "GetDescription",
        [this](VarArrayData& p) {
          // revision_ is 2004 for "TestDriver" and "NoActions" and 1000 for "OldDriver", as chosen
          // in GetClassObject.
          p[0] = Variant("Тестовый драйвер");
          p[1] = Variant("Драйвер для проверок");
          p[2] = Variant("ФискальныйРегистратор");
          p[3] = Variant(static_cast<std::int32_t>(revision_));
          p[4] = Variant(false);
          p[5] = Variant(true);
          p[6] = Variant("");
          return Variant(true);
        },
        7);
    mt_Add(
        "ПолучитьПараметры", "GetParameters",
        [](VarArrayData& p) {
          p[0] = Variant(kParameterTable);
          return Variant(true);
        },
        1);
    mt_Add(
        "УстановитьПараметр", "SetParameter",
        [this](VarArrayData& p) {
          // Values are kept as text, and a second call with the same name replaces the value; log_
          // keeps every call in order for the "Log" method.
          params_[p[0].ToString()] = p[1].ToString();
          log_ += "Set(" + p[0].ToString() + "=" + p[1].ToString() + ");";
          return Variant(true);
        },
        2);
    mt_Add(
        "Подключить", "Open",
        [this](VarArrayData& p) {
          log_ += "Open;";
          // "True" and "1" in any case turn on the failure, so both a Boolean and a number set
          // through the host are accepted.
          if (Param("FailOpen", "True") || Param("FailOpen", "1")) return Fail("Bad port", 7);
          p[0] = Variant("dev-1");
          return Variant(true);
        },
        1);
    mt_Add(
        "Отключить", "Close",
        [this](VarArrayData& p) {
          log_ += "Close(" + p[0].ToString() + ");";
          return Variant(true);
        },
        1);
    mt_Add(
        "ТестУстройства", "DeviceTest",
        [this](VarArrayData& p) {
          // The integer answer leaves parameter 0 untouched.
          if (Param("DeviceTestAnswer", "Int")) return Variant(std::int32_t{1});
          p[0] = Variant("Проверка пройдена");
          return Variant(true);
        },
        2);
    mt_Add(
        "ПолучитьДополнительныеДействия", "GetAdditionalActions",
        [this](VarArrayData& p) {
          // Only the "NoActions" object fails here, with text "No actions" and code 12.
          if (actionsFail_) return Fail("No actions", 12);
          p[0] = Variant(kActions);
          return Variant(true);
        },
        1);
    mt_Add(
        "ВыполнитьДополнительноеДействие", "DoAdditionalAction",
        [this](VarArrayData& p) {
          log_ += "Action(" + p[0].ToString() + ");";
          // Every action except "Beep" fails with "Unknown action " and the name, code 3; each
          // attempt is logged first.
          if (p[0].ToString() != "Beep") return Fail("Unknown action " + p[0].ToString(), 3);
          return Variant(true);
        },
        1);
    mt_Add(
        "ПолучитьОшибку", "GetLastError",
        [this](VarArrayData& p) {
          // lastError_ and lastCode_ keep the latest Fail, since successful calls never reset
          // them; before any failure they are empty text and 0.
          p[0] = Variant(lastError_);
          return Variant(static_cast<std::int32_t>(lastCode_));
        },
        1);
    RegisterProbes();
  }

  // Methods that let the tests see the native side.
  void RegisterProbes() {
    mt_Add(
        "Эхо", "Echo", [](VarArrayData& p) { return p[0]; }, 1);
    mt_Add(
        "Типы", "Types", [this](VarArrayData&) { return Variant(types_); }, 3);
    mt_Add(
        "Удлинить", "Grow",
        [](VarArrayData& p) {
          // Writes back into the same parameter a text longer than the one passed in.
          p[0] = Variant(p[0].ToString() + " и ещё немного текста, длиннее исходного");
          return Variant(true);
        },
        1);
    mt_Add(
        "Дата", "ReturnDate", [](VarArrayData&) { return Variant(feliks::OleDate{45000}); }, 0);
    mt_Add(
        "Два", "Two",
        [this](VarArrayData&) {
          log_ += "Two;";
          return Variant(true);
        },
        2);
    mt_Add(
        "Ошибка", "Fail", [](VarArrayData&) -> Variant { throw std::runtime_error("сломано"); }, 0);
    mt_Add(
        "Событие", "RaiseEvent",
        [this](VarArrayData&) {
          // The strings are sent through the host connection by the base class.
          RaiseExternalEvent("Источник", "Сообщение", "Данные");
          return Variant(true);
        },
        0);
    mt_Add(
        "Много", "Many", [](VarArrayData&) { return Variant(true); }, 1002);
    mt_Add(
        "Журнал", "Log", [this](VarArrayData&) { return Variant(log_); }, 0);
    mt_Add(
        "ПрочитатьСвойство", "ReadHostProperty",
        [this](VarArrayData& p) { return ReadHostProperty(p[0].ToString()); }, 1);
  }

  Variant ReadHostProperty(const std::string& name) {
    using namespace feliks::addins;
    // Connection is the host connection the base received, seen as THostObject so that its table's
    // read entry can be called with the name in UTF-16; a false answer gives the text "no answer",
    // and the code and error outputs are ignored.
    auto* connection = static_cast<THostObject*>(Connection);
    std::u16string wide = feliks::text::Utf8ToUtf16(name);
    TNativeVariant value{};
    std::int32_t code = 0;
    char16_t* error = nullptr;
    if (!Entry<FnReadProp>(connection->table, cnRead)(Connection, wide.data(), &value, &code,
                                                      &error))
      return Variant("no answer");
    return FromNative(value);
  }

  int revision_;
  bool actionsFail_;
  // Parameter values by name, as text, written by SetParameter.
  std::map<std::string, std::string> params_;
  std::string lastError_;
  int lastCode_ = 0;
  // Type codes of the latest call, separated by commas, filled in by the CallAsFunc override.
  std::string types_;
  std::string log_;
};

}  // namespace

// Creates the object named in wsName; the names are distinct, so at most one branch fills driver,
// and an unknown name leaves it empty; the answer is 1 only when a non-null interface was written.
FIXTURE_EXPORT long FELIKS_NATIVE_CALL GetClassObject(const char16_t* wsName, void** pInterface) {
  if (pInterface == nullptr) return 0;
  const std::string name = feliks::addins::NativeTextToUtf8(wsName);
  std::unique_ptr<TestDriver> driver;
  if (name == "TestDriver") driver = std::make_unique<TestDriver>(2004, false);
  if (name == "OldDriver") driver = std::make_unique<TestDriver>(1000, false);
  if (name == "NoActions") driver = std::make_unique<TestDriver>(2004, true);
  *pInterface = TCustomNativeComponent::HandToHost(std::move(driver));
  return *pInterface != nullptr ? 1 : 0;
}

// The base releases the object; the result is always 0.
FIXTURE_EXPORT long FELIKS_NATIVE_CALL DestroyObject(void** pInterface) {
  TCustomNativeComponent::DestroyFromHost(pInterface);
  return 0;
}

// For the tests: components alive inside this library.
FIXTURE_EXPORT int FELIKS_NATIVE_CALL LiveComponents() {
  // Lets the tests check that every object handed out has been destroyed.
  return TCustomNativeComponent::LiveCount();
}
