// The native component base seen from a small host of the test's own: calls go through the
// header's tables exactly as a host makes them.
#include "addins/native_component.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"

namespace feliks::addins {
namespace {

// A host: connection (error reports and events recorded) and memory manager (blocks counted).
struct FakeHost {
  // One call of the component's AddError: the numeric code, source, description and scode as
  // received, the texts converted to UTF-8.
  struct Report {
    int code;
    std::string source, description;
    int scode;
  };
  // procs must stay the first member: THostObject.table points at procs[0], which Of then reads
  // back as the whole Table to reach self.
  template <int N>
  struct Table {
    std::array<NativeProc, N> procs{};
    FakeHost* self = nullptr;
  };
  // Separate tables for the connection and the memory manager, each pointing back to this host.
  Table<cnCount> connectionTable;
  Table<mmCount> memoryTable;
  THostObject connection{};
  THostObject memory{};
  std::vector<Report> reports;
  std::vector<std::string> events;
  // Blocks given out by Alloc, keyed by address; the map owns them, so its size is the number of
  // blocks not yet freed.
  std::map<void*, std::unique_ptr<std::byte[]>> blocks;

  // Recovers the host from the self pointer passed to a table entry: self is the THostObject, its
  // table is the Table's procs, and self follows them.
  template <int N>
  static FakeHost& Of(void* self) {
    return *reinterpret_cast<Table<N>*>(static_cast<THostObject*>(self)->table)->self;
  }
  static bool FELIKS_NATIVE_CALL AddError(void* self, std::uint16_t code, const char16_t* source,
                                          const char16_t* description, std::int32_t scode) {
    Of<cnCount>(self).reports.push_back(
        {code, NativeTextToUtf8(source), NativeTextToUtf8(description), scode});
    // Answers false, so the component sees the report as not accepted.
    return false;
  }
  static bool FELIKS_NATIVE_CALL Event(void* self, char16_t* source, char16_t* message,
                                       char16_t* data) {
    Of<cnCount>(self).events.push_back(NativeTextToUtf8(source) + "|" + NativeTextToUtf8(message) +
                                       "|" + NativeTextToUtf8(data));
    return true;
  }
  // The block is zero-filled and kept in the map until Free; the call never fails.
  static bool FELIKS_NATIVE_CALL Alloc(void* self, void** block, std::uint32_t size) {
    auto owned = std::make_unique<std::byte[]>(size);
    *block = owned.get();
    Of<mmCount>(self).blocks[*block] = std::move(owned);
    return true;
  }
  static void FELIKS_NATIVE_CALL Free(void* self, void** block) {
    // Erasing an address that was never handed out does nothing.
    Of<mmCount>(self).blocks.erase(*block);
  }

  // Only the entries that the component calls are filled; the others stay null.
  FakeHost() {
    connectionTable.procs[cnAddError] = reinterpret_cast<NativeProc>(&AddError);
    connectionTable.procs[cnExternalEvent] = reinterpret_cast<NativeProc>(&Event);
    connectionTable.self = this;
    connection.table = connectionTable.procs.data();
    memoryTable.procs[mmAllocMemory] = reinterpret_cast<NativeProc>(&Alloc);
    memoryTable.procs[mmFreeMemory] = reinterpret_cast<NativeProc>(&Free);
    memoryTable.self = this;
    memory.table = memoryTable.procs.data();
  }
};

// A component with two methods: "Print" answers "printed " plus its parameter, and "Break" throws
// while breaks is true; "Extra" is its only dynamic method, number 3, and OnInit throws when
// initFails is set.
class Printer : public TCustomNativeComponent {
 public:
  Printer() {
    mt_Add(
        "Печать", "Print", [](VarArrayData& p) { return Variant("printed " + p[0].ToString()); },
        1);
    mt_Add(
        "Сбой", "Break",
        [this](VarArrayData&) -> Variant {
          if (breaks) throw std::runtime_error("нет бумаги");
          return Variant(true);
        },
        0);
  }
  std::int32_t FindDynamicMethod(std::string_view name) override {
    return name == "Extra" ? 3 : -1;
  }
  void CallDynamicMethod(std::int32_t number, VarArrayData&, Variant& result) override {
    // The result is the dynamic number itself, 3 for "Extra".
    result = Variant(number);
  }
  void OnInit() override {
    if (initFails) throw std::runtime_error("порт занят");
  }
  bool breaks = true;
  bool initFails = false;
};

class NativeComponent : public testing::Test {
 protected:
  // HandToHost takes ownership; printer stays as a raw pointer so the tests can reach the
  // component directly while the host holds it.
  void SetUp() override {
    auto owned = std::make_unique<Printer>();
    printer = owned.get();
    header = static_cast<TObjectHeader2*>(TCustomNativeComponent::HandToHost(std::move(owned)));
  }
  void TearDown() override {
    // DestroyFromHost takes the address of the pointer and has to set it to null, which the test
    // checks.
    void* object = header;
    TCustomNativeComponent::DestroyFromHost(&object);
    EXPECT_EQ(object, nullptr);
  }
  // k picks one of the header's table pointers, counted from 1, and entry an index in that table;
  // the pointer's own address is passed as the self argument, as a host does, so k = 1 reaches
  // Init and Done and k = 2 the method calls.
  template <class F, class... A>
  auto Call(int k, int entry, A... args) {
    NativeTable* words = reinterpret_cast<NativeTable*>(header);
    return Entry<F>(words[k - 1], entry)(&words[k - 1], args...);
  }
  // Init gets the connection before SetMemManager gets the memory manager; returned names and
  // values are allocated through the latter.
  void Connect() {
    Call<FnBoolPtr>(1, ceInit, static_cast<void*>(&host.connection));
    Call<FnBoolPtr>(1, ceSetMemManager, static_cast<void*>(&host.memory));
  }
  // Gives the method number, or -1 for an unknown name.
  std::int32_t Find(std::u16string name) { return Call<FnFindName>(2, ceFindMethod, name.c_str()); }

  FakeHost host;
  Printer* printer = nullptr;
  TObjectHeader2* header = nullptr;
};

TEST_F(NativeComponent, HeaderLayoutPointsEachTableAtItsEntries) {
  auto* full = reinterpret_cast<TObjectHeader*>(header);
  // The three interface pointers share one Procs array and start at entries 0, 5 and 22.
  EXPECT_EQ(full->Object1, &full->Procs[0]);
  EXPECT_EQ(full->Object2, &full->Procs[5]);
  EXPECT_EQ(full->Object3, &full->Procs[22]);
  EXPECT_EQ(full->Self1, printer);
  EXPECT_EQ(full->Self, printer);
  // GetInfo through the first interface has to answer 2000.
  EXPECT_EQ(Call<FnInt>(1, ceGetInfo), 2000);
}

TEST_F(NativeComponent, RegisteringANameTwiceFailsWithBothNames) {
  try {
    // Registering "Печать"/"Print" again must fail and name both aliases in the message.
    printer->mt_Add("Печать", "Print", nullptr, 0);
    ADD_FAILURE() << "registered twice";
  } catch (const NativeComponentError& e) {
    EXPECT_STREQ(e.what(), "Метод с указанным имнем уже зарегистрирован. [Печать,Print]");
  }
  // "lastErrorDescription" clashes with the built-in "LastErrorDescription", so property names are
  // compared without case as well.
  EXPECT_THROW(printer->pt_Add("x", "lastErrorDescription", Variant(), false),
               NativeComponentError);
  // Lookups ignore case in both alphabets and give 0, the number of "Print", the first method
  // registered.
  EXPECT_EQ(Find(u"PRINT"), 0);
  EXPECT_EQ(Find(u"печать"), 0);
  EXPECT_EQ(Find(u"nothing"), -1);
}

TEST_F(NativeComponent, DynamicMethodsAreNumberedFrom30000) {
  Connect();
  // The component's dynamic number 3 comes out as 30003, and HasRetVal and CallAsFunc accept that
  // number.
  EXPECT_EQ(Find(u"Extra"), 30003);
  // Only the two registered methods are counted, not the dynamic ones.
  EXPECT_EQ(Call<FnInt>(2, ceGetNMethods), 2);
  EXPECT_TRUE(Call<FnBoolOfInt>(2, ceHasRetVal, 30003));
  TNativeVariant ret{};
  ASSERT_TRUE(Call<FnCallAsFunc>(2, ceCallAsFunc, 30003, &ret, nullptr, 0));
  EXPECT_EQ(ret.type, ntInt32);
  EXPECT_EQ(ret.value.i32, 3);
  // Reading a dynamic number gives an entry named "Undefined", while the static number 2, one past
  // the last method, throws.
  EXPECT_EQ(printer->mt_Get(30003).MethodName1, "Undefined");
  EXPECT_THROW(printer->mt_Get(2), NativeComponentError);
}

TEST_F(NativeComponent, FailedCallSetsLastErrorAndReportsAndTheNextCallClearsIt) {
  Connect();
  const std::int32_t number = Find(u"Break");
  TNativeVariant ret{};
  EXPECT_FALSE(Call<FnCallAsFunc>(2, ceCallAsFunc, number, &ret, nullptr, 0));
  // The exception's text becomes LastErrorDescription with the English method name before it.
  EXPECT_EQ(printer->Getpt_Value("LastErrorDescription"), Variant("Function Break - нет бумаги"));
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].code, 1006);
  // The report names the method by its first, Russian alias.
  EXPECT_EQ(host.reports[0].source, "Сбой");
  EXPECT_EQ(host.reports[0].description, "нет бумаги");
  EXPECT_EQ(host.reports[0].scode, 1000);

  EXPECT_FALSE(Call<FnCallAsProc>(2, ceCallAsProc, number, nullptr, 0));
  ASSERT_EQ(host.reports.size(), 2u);
  // The procedure call reports a different scode than the function call, 1 against 1000.
  EXPECT_EQ(host.reports[1].scode, 1);

  printer->breaks = false;
  // A successful call clears the last error; the Russian property name reads the same property.
  EXPECT_TRUE(Call<FnCallAsFunc>(2, ceCallAsFunc, number, &ret, nullptr, 0));
  EXPECT_EQ(printer->Getpt_Value("ОписаниеПоследнейОшибки"), Variant(""));
}

TEST_F(NativeComponent, LastErrorIsReadOnlyExceptDirectly) {
  try {
    // Writing the property through the normal path is refused, and only the Direct setter changes
    // it.
    printer->Setpt_Value("LastErrorDescription", Variant("x"));
    ADD_FAILURE() << "written";
  } catch (const NativeComponentError& e) {
    EXPECT_STREQ(e.what(), "Свойство \"LastErrorDescription\" запрещено к изменению.");
  }
  printer->Setpt_ValueDirect("LastErrorDescription", Variant("x"));
  EXPECT_EQ(printer->Getpt_ValueDirect("LastErrorDescription"), Variant("x"));
  try {
    printer->Getpt_Value("Нет");
    ADD_FAILURE() << "read";
  } catch (const NativeComponentError& e) {
    EXPECT_STREQ(e.what(), "Свойство \"Нет\" не существует");
  }
  // Property 0 is not writable from the host either.
  EXPECT_FALSE(Call<FnBoolOfInt>(2, ceIsPropWritable, 0));
}

TEST_F(NativeComponent, NamesAndValuesComeInHostBlocks) {
  Connect();
  // Alias 1 is the English name and alias 0 the Russian one; the returned text lives in a block
  // from the host's memory manager.
  auto* name = Call<FnName>(2, ceGetMethodName, 0, 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Print");
  EXPECT_EQ(host.blocks.count(const_cast<char16_t*>(name)), 1u);
  EXPECT_EQ(std::u16string(Call<FnName>(2, ceGetMethodName, 0, 0)), u"Печать");
  // An alias number with no name gives empty text, while an unknown method or property number
  // gives null.
  EXPECT_EQ(std::u16string(Call<FnName>(2, ceGetMethodName, 0, 5)), u"");
  EXPECT_EQ(Call<FnName>(2, ceGetMethodName, 99, 0), nullptr);
  EXPECT_EQ(Call<FnName>(2, ceGetPropName, 7, 0), nullptr);

  char16_t* registered = nullptr;
  EXPECT_TRUE(Call<FnRegisterAs>(2, ceRegisterExtensionAs, &registered));
  EXPECT_EQ(std::u16string(registered), u"AddInNativeExtension");

  TNativeVariant value{};
  value.type = ntInt32;
  // There are no default values: the call answers false and resets the variant to empty.
  EXPECT_FALSE(Call<FnParamDef>(2, ceGetParamDefValue, 0, 0, &value));
  EXPECT_EQ(value.type, ntEmpty);
  EXPECT_EQ(Call<FnIntOfInt>(2, ceGetNParams, 0), 1);
  // An unknown method number reports zero parameters.
  EXPECT_EQ(Call<FnIntOfInt>(2, ceGetNParams, 42), 0);
}

TEST_F(NativeComponent, ParametersAreConvertedInAndOut) {
  Connect();
  TNativeVariant params[1]{};
  const std::u16string text = u"чек";
  void* block = nullptr;
  // Eight bytes hold the three UTF-16 units of "чек", six bytes, and the block is described as
  // three characters long.
  FakeHost::Alloc(&host.memory, &block, 8);
  std::copy(text.begin(), text.end(), static_cast<char16_t*>(block));
  params[0].type = ntText;
  params[0].value.block = {block, 3};
  TNativeVariant ret{};
  ASSERT_TRUE(Call<FnCallAsFunc>(2, ceCallAsFunc, Find(u"Print"), &ret, params, 1));
  EXPECT_EQ(FromNative(ret), Variant("printed чек"));
  EXPECT_EQ(FromNative(params[0]), Variant("чек"));
  // The caller's block was replaced by a fresh copy and the old one went back to the host:
  // the host holds the result's block and the parameter's, nothing more.
  EXPECT_EQ(host.blocks.size(), 2u);
}

TEST_F(NativeComponent, FailingInitIsReportedAndRaisedAsAnEvent) {
  printer->initFails = true;
  // A throwing OnInit makes Init answer false, sends one error report with source "Init", and also
  // raises an event from "AddInNativeExtension" carrying the exception's text.
  EXPECT_FALSE(Call<FnBoolPtr>(1, ceInit, static_cast<void*>(&host.connection)));
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].source, "Init");
  EXPECT_EQ(host.reports[0].description, "порт занят");
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0], "AddInNativeExtension|Init|порт занят");
}

TEST_F(NativeComponent, DoneEmptiesTheMethodTable) {
  // After Done the method table is empty, so the count is 0 and lookups fail.
  Call<FnVoid>(1, ceDone);
  EXPECT_EQ(Call<FnInt>(2, ceGetNMethods), 0);
  EXPECT_EQ(Find(u"Print"), -1);
}

}  // namespace
}  // namespace feliks::addins
