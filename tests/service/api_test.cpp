// Every endpoint's main path and its errors, over HTTP against emulated registers.
#include <future>

#include "device/protocol.h"
#include "service/config.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

class Api : public ServiceTest {};

TEST_F(Api, DocumentsPrintOnTheRegisterAndAnswerTheirNumbers) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];

  Answer a = Post("/api/registers/a/shift/open", json{{"key", "open-1"}, {"cashier", "Иванова"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["result"]["shift"], 1);

  a = Post("/api/registers/a/receipts", Sale("sale-1"));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["kind"], "receipt");
  EXPECT_EQ(a.body["result"]["receipt"], 1);
  EXPECT_EQ(reg.Receipts(), 1);

  json ret = Sale("return-1");
  ret["type"] = "return";
  ret["payments"][0]["amount"] = "105.80";
  a = Post("/api/registers/a/receipts", ret);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(reg.Receipts(), 2);

  json copy = Sale("copy-1");
  copy["fiscal"] = false;
  copy["header"] = "КОПИЯ ЧЕКА";
  a = Post("/api/registers/a/receipts", copy);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(reg.Receipts(), 2);  // not fiscal
  EXPECT_NE(reg.Tape().find("КОПИЯ ЧЕКА"), std::string::npos);

  a = Post("/api/registers/a/text", json{{"key", "text-1"}, {"text", "ПРОВЕРКА ПЕЧАТИ"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(reg.Tape().find("ПРОВЕРКА ПЕЧАТИ"), std::string::npos);

  const long long cash = reg.Cash();
  a = Post("/api/registers/a/cash",
           json{{"key", "in-1"}, {"direction", "in"}, {"amount", "500.50"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(reg.Cash(), cash + 50050);
  a = Post("/api/registers/a/cash", json{{"key", "out-1"}, {"direction", "out"}, {"amount", 100}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(reg.Cash(), cash + 40050);

  a = Post("/api/registers/a/reports/x", json{{"key", "x-1"}});
  ASSERT_EQ(a.status, 200) << a.body;
  a = Post("/api/registers/a/reports/z", R"({})", {{"Idempotency-Key", "z-1"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["result"]["shift"], 1) << "the shift it closed";
  EXPECT_EQ(reg.Emu().WithModel([](emu::RegisterModel& m) { return m.State().lastClosedShift; }),
            1);

  a = Post("/api/registers/a/reports/period",
           json{{"key", "p-1"}, {"by", "shifts"}, {"from", 1}, {"to", 1}});
  EXPECT_EQ(a.status, 200) << a.body;
  a = Post("/api/registers/a/reports/period",
           json{{"key", "p-2"}, {"by", "dates"}, {"from", "2026-01-01"}, {"to", "2026-12-31"}});
  EXPECT_EQ(a.status, 200) << a.body;

  // The journal of the day lists them newest first, each with its outcome.
  a = Get("/api/journal");
  ASSERT_EQ(a.status, 200);
  std::vector<std::string> keys;
  for (const auto& e : a.body["entries"]) keys.push_back(e["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"p-2", "p-1", "z-1", "x-1", "out-1", "in-1", "text-1",
                                            "copy-1", "return-1", "sale-1", "open-1"}));
  a = Get("/api/requests/sale-1");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["state"], "done");
  EXPECT_EQ(a.body["outcome"]["result"]["receipt"], 1);
}

TEST_F(Api, StatusAndRegistersComeFromTheCachedState) {
  StartService(2);
  if (IsSkipped()) return;
  Answer a = Get("/api/registers");
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(a.body["registers"].size(), 2u);
  EXPECT_EQ(a.body["registers"][0]["id"], "a");
  EXPECT_EQ(a.body["registers"][1]["id"], "b");
  a = Get("/api/registers/b/status");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["connected"], true);
  EXPECT_EQ(a.body["model"], "ФЕЛИКС РМК");
  EXPECT_EQ(a.body["serial"], "00012345");
  EXPECT_EQ(a.body["shiftOpen"], false);
  EXPECT_EQ(a.body["paper"], "ok");

  // The state follows the register: a receipt opens the shift, paper running out shows.
  ASSERT_EQ(Post("/api/registers/b/receipts", Sale("s1")).status, 200);
  registers_[1]->Emu().Control("state paper out");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    a = Get("/api/registers/b/status");
    if (a.body["paper"] == "out") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(a.body["paper"], "out");
  EXPECT_EQ(a.body["shiftOpen"], true);
  EXPECT_EQ(a.body["lastReceipt"], 1);
}

TEST_F(Api, StatusIsAnsweredWhileTheRegisterPrints) {
  StartService();
  if (IsSkipped()) return;
  // A slow line keeps the register busy with the receipt for a while.
  registers_[0]->Emu().Control("pace 4800");
  auto printing = std::async(std::launch::async, [this] {
    auto client = MakeClient(service_->Port());
    return client->Post("/api/registers/a/receipts", Sale("slow").dump(), "application/json");
  });
  bool sawBusy = false;
  for (int i = 0; i < 2000 && !sawBusy; ++i) {
    const Answer a = Get("/api/registers/a/status");
    ASSERT_EQ(a.status, 200);
    sawBusy = a.body["busy"] == true && a.body["connected"] == true;
    if (!sawBusy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(sawBusy);
  auto res = printing.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(Api, BadRequestsAreRefusedWithTheirReasonAndNothingPrints) {
  StartService(1, [](ServiceConfig& c) { c.bodyLimit = 4096; });
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  json wrongPrice = Sale("w1");
  wrongPrice["items"][0]["price"] = true;
  json wrongQuantity = Sale("w2");
  wrongQuantity["items"][0]["quantity"] = "two";
  json noItems = Sale("w3");
  noItems["items"] = json::array();
  json unknownField = Sale("w4");
  unknownField["discont"] = 5;
  json wrongType = Sale("w5");
  wrongType["type"] = "refund";
  json noKey = Sale("");
  noKey.erase("key");
  const std::string oversized = R"({"key": "big", "text": ")" + std::string(8000, 'x') + R"("})";
  struct {
    const char* name;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    int code;
    std::string detail;
  } cases[] = {
      {"not JSON",
       "/api/registers/a/receipts",
       "{\"key\": \"m1\", items: [",
       {},
       400,
       1004,
       "not JSON"},
      {"JSON but not an object", "/api/registers/a/receipts", "[1, 2]", {}, 400, 1004, "object"},
      {"over the size limit", "/api/registers/a/text", oversized, {}, 413, 1004, "size limit"},
      {"price of the wrong kind",
       "/api/registers/a/receipts",
       wrongPrice.dump(),
       {},
       400,
       1004,
       "items[0].price"},
      {"quantity of the wrong kind",
       "/api/registers/a/receipts",
       wrongQuantity.dump(),
       {},
       400,
       1004,
       "items[0].quantity"},
      {"no items", "/api/registers/a/receipts", noItems.dump(), {}, 400, 1004, "items"},
      {"unknown field", "/api/registers/a/receipts", unknownField.dump(), {}, 400, 1004, "discont"},
      {"unknown receipt type",
       "/api/registers/a/receipts",
       wrongType.dump(),
       {},
       400,
       1004,
       "type"},
      {"no key", "/api/registers/a/receipts", noKey.dump(), {}, 400, 1004, "idempotency key"},
      {"header and field keys differ",
       "/api/registers/a/receipts",
       Sale("k1").dump(),
       {{"Idempotency-Key", "k2"}},
       400,
       1004,
       "differ"},
      {"key with a space", "/api/registers/a/reports/x", R"({"key": "a b"})", {}, 400, 1004, "key"},
      {"unknown register", "/api/registers/zz/receipts", Sale("u1").dump(), {}, 404, 1013, "zz"},
      {"cash direction",
       "/api/registers/a/cash",
       R"({"key": "c1", "direction": "up", "amount": 1})",
       {},
       400,
       1004,
       "direction"},
      {"negative cash",
       "/api/registers/a/cash",
       R"({"key": "c2", "direction": "in", "amount": -5})",
       {},
       400,
       1004,
       "amount"},
      {"period by what",
       "/api/registers/a/reports/period",
       R"({"key": "p1", "by": "weeks"})",
       {},
       400,
       1004,
       "by"},
      {"date that is no date",
       "/api/registers/a/reports/period",
       R"({"key": "p2", "by": "dates", "from": "2026-13-45", "to": "2026-01-01"})",
       {},
       400,
       1004,
       "from"},
      {"no such route", "/api/registers/a/refunds", Sale("r1").dump(), {}, 404, 1004, "no such"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Post(c.path, c.body, c.headers);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_EQ(a.body["error"]["code"], c.code) << a.body;
    EXPECT_FALSE(a.body["error"]["text"].get<std::string>().empty());
    EXPECT_NE(a.body["error"]["detail"].get<std::string>().find(c.detail), std::string::npos)
        << a.body;
  }
  EXPECT_EQ(reg.Receipts(), 0);
  EXPECT_EQ(Get("/api/journal").body["entries"].size(), 0u);
  EXPECT_EQ(Get("/api/registers/zz/status").status, 404);
  EXPECT_EQ(Get("/api/requests/never-seen").status, 404);
  EXPECT_EQ(Get("/api/journal?date=yesterday").status, 400);
  // The service still serves.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("after")).status, 200);
}

TEST_F(Api, RegisterRefusalsCarryTheDriverCodeAndMayBeRepeated) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  Answer a =
      Post("/api/registers/a/cash", json{{"key", "out"}, {"direction", "out"}, {"amount", 1000}});
  EXPECT_EQ(a.status, 422) << a.body;
  EXPECT_EQ(a.body["error"]["code"], 3653);  // no cash in the drawer
  reg.Emu().Control("state paper out");
  a = Post("/api/registers/a/receipts", Sale("paper"));
  EXPECT_EQ(a.status, 422) << a.body;
  EXPECT_EQ(reg.Receipts(), 0);
  // Paper loaded, the same request with the same key prints now, once.
  reg.Emu().Control("state paper in");
  a = Post("/api/registers/a/receipts", Sale("paper"));
  EXPECT_EQ(a.status, 200) << a.body;
  a = Post("/api/registers/a/receipts", Sale("paper"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.replayed, "true");
  EXPECT_EQ(reg.Receipts(), 1);
}

TEST_F(Api, AKeyAnswersItsFirstOutcomeAndRefusesAnotherBody) {
  StartService(2);
  if (IsSkipped()) return;
  const Answer first = Post("/api/registers/a/receipts", Sale("k"));
  ASSERT_EQ(first.status, 200);
  const Answer again = Post("/api/registers/a/receipts", Sale("k"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.replayed, "true");
  // The key with the header instead of the field is the same request.
  json noField = Sale("k");
  noField.erase("key");
  EXPECT_EQ(Post("/api/registers/a/receipts", noField.dump(), {{"Idempotency-Key", "k"}}).body,
            first.body);
  const Answer other = Post("/api/registers/a/receipts", Sale("k", "99.00"));
  EXPECT_EQ(other.status, 409);
  EXPECT_EQ(other.body["error"]["code"], 1004);
  EXPECT_EQ(Post("/api/registers/b/receipts", Sale("k")).status, 409);  // another register
  EXPECT_EQ(Post("/api/registers/a/reports/x", json{{"key", "k"}}).status, 409);  // another kind
  EXPECT_EQ(registers_[0]->Receipts(), 1);
  EXPECT_EQ(registers_[1]->Receipts(), 0);
}

TEST_F(Api, TablesAreReadAndWritten) {
  StartService();
  if (IsSkipped()) return;
  Answer a = Get("/api/registers/a/tables/departments");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["departments"][0]["name"], "ОТДЕЛ 1");
  auto res =
      client_->Put("/api/registers/a/tables/departments",
                   R"({"departments": [{"number": 2, "name": "ХЛЕБ"}]})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(
      registers_[0]->Emu().WithModel([](emu::RegisterModel& m) { return m.DepartmentName(2); }),
      "ХЛЕБ");
  a = Get("/api/registers/a/tables/operators");
  ASSERT_EQ(a.status, 200);
  const std::string shown = a.body[29]["password"];  // passwords never leave the service
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find_first_not_of('*'), std::string::npos) << shown;
  EXPECT_EQ(Get("/api/registers/a/tables/secrets").status, 404);
  res = client_->Put("/api/registers/a/tables/departments", R"({"departments": 5})",
                     "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  // Documents still print after the table window's connection came and went.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("t")).status, 200);
}

// A table write the register refuses is answered 422 with the register's code and text; one it
// does not answer 502. The register keeps its table either way, and serves again afterwards.
TEST_F(Api, ATableWriteTheRegisterRefusesIs422AndSilenceIs502) {
  StartService();
  if (IsSkipped()) return;
  const Answer before = Get("/api/registers/a/tables/departments");
  ASSERT_EQ(before.status, 200) << before.body;
  const struct {
    const char* fault;
    int status;
    int code;
  } cases[] = {
      // "Команда не реализуется в данном режиме ККМ" to the table-field write (0x50).
      {"fault error 0x50 102", 422, 3501 + 102},
      {"fault silence on", 502, 1007},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    registers_[0]->Emu().Control(c.fault);
    auto res = client_->Put("/api/registers/a/tables/departments",
                            R"({"departments": [{"number": 2, "name": "ХЛЕБ"}]})",
                            "application/json");
    registers_[0]->Emu().Control("fault clear");
    registers_[0]->Emu().Control("fault silence off");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    const json body = json::parse(res->body, nullptr, false);
    EXPECT_EQ(body["error"]["code"], c.code) << res->body;
    EXPECT_FALSE(body["error"]["text"].get<std::string>().empty()) << res->body;
    EXPECT_EQ(Get("/api/registers/a/tables/departments").body, before.body);
  }
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("after")).status, 200);
}

TEST_F(Api, ABusyRegisterAnswers503PastTheWaitAndOthersAreNotHeld) {
  StartService(2, [](ServiceConfig& c) {
    c.waitMs = 50;
    c.queueLimit = 1;
  });
  if (IsSkipped()) return;
  registers_[0]->Emu().Control("pace 2400");
  std::vector<std::future<int>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::async(std::launch::async, [this, i] {
      auto client = MakeClient(service_->Port());
      auto res = client->Post("/api/registers/a/receipts", Sale("busy-" + std::to_string(i)).dump(),
                              "application/json");
      return res ? res->status : 0;
    }));
  }
  // Register b is not held up by a.
  EXPECT_EQ(Post("/api/registers/b/receipts", Sale("free")).status, 200);
  int ok = 0, busy = 0;
  for (auto& c : clients) {
    const int status = c.get();
    ok += status == 200;
    busy += status == 503;
  }
  EXPECT_GE(ok, 1);
  EXPECT_GE(busy, 1);
  EXPECT_EQ(ok + busy, 3);
  EXPECT_EQ(registers_[0]->Receipts(), ok);
}

TEST_F(Api, AVanishedPortOrASilentRegisterStopsOnlyItsOwnRequests) {
  StartService(2, [](ServiceConfig& c) {
    RegisterConfig gone;
    gone.id = "gone";
    gone.port = 49;
    gone.path = "/nonexistent/feliks-port";
    c.registers.push_back(gone);
  });
  if (IsSkipped()) return;
  Answer a = Get("/api/registers/gone/status");
  EXPECT_EQ(a.body["connected"], false);
  a = Post("/api/registers/gone/receipts", Sale("g1"));
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_EQ(a.body["error"]["code"], 1011);

  registers_[0]->Emu().Control("fault silence on");
  a = Post("/api/registers/a/reports/x", json{{"key", "silent"}});
  // Silent before the report: nothing was sent, and the answer says so.
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_EQ(a.body["error"]["code"], 1007);
  EXPECT_EQ(a.body["error"]["sent"], false);
  registers_[0]->Emu().Control("fault silence off");
  registers_[0]->FaultAtCommand(static_cast<std::uint8_t>(device::Cmd::kXReport),
                                [](emu::LinkFaults& f) { f.silent = true; });
  a = Post("/api/registers/a/reports/x", json{{"key", "silent"}});
  // Silent once the report was sent: nothing tells whether it was printed, and the answer says
  // so.
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_EQ(a.body["error"]["code"], 3011);
  EXPECT_EQ(a.body["error"]["text"], "Устройство не отвечает");
  EXPECT_EQ(Post("/api/registers/b/receipts", Sale("b1")).status, 200);

  // The register's line is pulled out for good: requests fail, the service stays.
  registers_[0]->Emu().Stop();
  a = Post("/api/registers/a/receipts", Sale("a-after-stop"));
  EXPECT_EQ(a.status, 502) << a.body;
  EXPECT_EQ(registers_[0]->Receipts(), 0);
  EXPECT_EQ(Post("/api/registers/b/receipts", Sale("b2")).status, 200);
  EXPECT_EQ(Get("/api/registers").status, 200);
}

TEST_F(Api, TheVirtualRegisterServesAsAnyOther) {
  StartService(1, [](ServiceConfig& c) {
    RegisterConfig v;
    v.id = "virtual";
    v.isVirtual = true;
    c.registers.push_back(v);
  });
  if (IsSkipped()) return;
  Answer a = Get("/api/registers/virtual/status");
  EXPECT_EQ(a.body["connected"], true) << a.body;
  EXPECT_EQ(a.body["virtual"], true);
  a = Post("/api/registers/virtual/reports/x", json{{"key", "vx"}});
  EXPECT_EQ(a.status, 200) << a.body;
}

TEST(ServiceConfigTest, AddressesBeyondThisComputerNeedAToken) {
  const char* registers = R"("registers": [{"id": "a", "port": 3}])";
  EXPECT_THROW(ParseConfig(std::string(R"({"listen": "0.0.0.0", )") + registers + "}"),
               ConfigError);
  EXPECT_THROW(
      ParseConfig(std::string(R"({"listen": "0.0.0.0", "token": "short", )") + registers + "}"),
      ConfigError);
  EXPECT_NO_THROW(ParseConfig(
      std::string(R"({"listen": "0.0.0.0", "token": "0123456789abcdef", )") + registers + "}"));
  EXPECT_NO_THROW(ParseConfig(std::string("{") + registers + "}"));
  const char* bad[] = {
      "[]",
      "{}",
      R"({"registers": []})",
      R"({"registers": [{"id": "a"}]})",
      R"({"registers": [{"id": "a b", "port": 1}]})",
      R"({"registers": [{"id": "a", "port": 1}, {"id": "a", "port": 2}]})",
      R"({"registers": [{"id": "a", "virtual": true}, {"id": "b", "virtual": true}]})",
      R"({"port": "80", "registers": [{"id": "a", "port": 1}]})",
  };
  for (const char* text : bad) EXPECT_THROW(ParseConfig(text), ConfigError) << text;
  const ServiceConfig c = ParseConfig(R"({"registers": [{"id": "v", "virtual": true}]})");
  EXPECT_TRUE(PortSettingsFor(c.registers[0]).virtualDevice);
}

class Token : public ServiceTest {};

TEST_F(Token, EveryApiRequestBeyondLoopbackCarriesTheToken) {
  const std::string token = "s3cret-token-0123456789";
  StartService(1, [&token](ServiceConfig& c) {
    c.listen = "0.0.0.0";
    c.token = token;
  });
  if (IsSkipped()) return;
  const httplib::Headers good{{"Authorization", "Bearer " + token}};
  struct {
    const char* name;
    httplib::Headers headers;
  } wrong[] = {
      {"none", {}},
      {"another token", {{"Authorization", "Bearer s3cret-token-0123456780"}}},
      {"a prefix of it", {{"Authorization", "Bearer s3cret"}}},
      {"not bearer", {{"Authorization", "Basic " + token}}},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.name);
    Answer a = Get("/api/registers", w.headers);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body["error"]["code"], 1004);
    a = Post("/api/registers/a/receipts", Sale("t").dump(), w.headers);
    EXPECT_EQ(a.status, 401);
  }
  EXPECT_EQ(registers_[0]->Receipts(), 0);
  EXPECT_EQ(Get("/api/registers", good).status, 200);
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("t").dump(), good).status, 200);
  EXPECT_EQ(registers_[0]->Receipts(), 1);
  // The page itself holds no data and loads without it.
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

}  // namespace
}  // namespace feliks::service::testing

namespace feliks::service::testing {
namespace {

TEST_F(Api, ARegisterSilentAtTheStartIsConnectedWhenItAnswers) {
  StartService(1, [this](ServiceConfig&) { registers_[0]->Emu().Control("fault silence on"); });
  if (IsSkipped()) return;
  EXPECT_EQ(Get("/api/registers/a/status").body["connected"], false);
  registers_[0]->Emu().Control("fault silence off");
  const Answer a = Post("/api/registers/a/receipts", Sale("late"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(registers_[0]->Receipts(), 1);
}

}  // namespace
}  // namespace feliks::service::testing
