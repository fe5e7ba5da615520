// What the service refuses before it acts: requests addressed to a name not its own (DNS
// rebinding), changing requests that are not JSON or come from a page of another origin, bodies
// over the limit however framed, and connections that are slow to send their request. Talked to
// by hand over TCP on 127.0.0.1, against an emulated register.
#include <cstdio>
#include <fstream>
#include <future>

#include "raw_client.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

using namespace std::chrono_literals;

class Guard : public ServiceTest {
 protected:
  std::string HostHeader() const { return "Host: 127.0.0.1:" + std::to_string(Port()); }
  // Read from the running service, so it is only meaningful after StartService succeeded and the
  // test was not skipped.
  int Port() const { return service_->Port(); }
};

TEST_F(Guard, ForeignHostsForeignOriginsAndBodiesThatAreNotJsonAreRefused) {
  StartService(1, [](ServiceConfig& c) {
    c.allowedHosts = {"till.local"};
    c.allowedOrigins = {"http://till.example:8080"};
  });
  if (IsSkipped()) return;
  const std::string port = std::to_string(Port());
  const std::string own = "Host: 127.0.0.1:" + port;
  const std::string jsonType = "Content-Type: application/json";
  // Counts sales so each body gets a fresh key, g-1, g-2 and so on. A repeated key would be
  // answered from the journal instead of printed, and the receipt count checked at the end would
  // no longer match.
  int n = 0;
  const auto sale = [&n] { return Sale("g-" + std::to_string(++n)).dump(); };
  // head holds the request line and headers without the blank line that ends them. withBody
  // attaches a fresh sale. mustHave, when set, is searched for in the answer's head.
  struct Case {
    const char* name;
    std::string head;
    bool withBody;
    int status;
    std::string mustHave = {};  // in the answer's head
  };
  const std::string receipts = "POST /api/registers/a/receipts HTTP/1.1\r\n";
  // Grouped by the check under test: Host refusals answer 421, bodies that are not JSON answer
  // 415, and foreign origins answer 403. The 200 rows show what still passes. The rebound receipt
  // fails all three checks yet gets 421, so the Host check decides first.
  const Case cases[] = {
      // Host: only the service's own names, the page included.
      {"journal for a rebound name", "GET /api/journal HTTP/1.1\r\nHost: evil.example", false, 421},
      {"the page for a rebound name", "GET / HTTP/1.1\r\nHost: evil.example:" + port, false, 421},
      {"a name that starts like loopback",
       "GET /api/registers HTTP/1.1\r\nHost: 127.0.0.1.nip.io:" + port, false, 421},
      {"no Host at all", "GET /api/registers HTTP/1.0\r\nX-None: 1", false, 421},
      {"a rebound receipt as text",
       receipts + "Host: rebind.evil.example:" + port +
           "\r\nOrigin: http://evil.example\r\nContent-Type: text/plain;charset=UTF-8",
       true, 421},
      {"localhost", "GET /api/registers HTTP/1.1\r\nHost: localhost:" + port, false, 200},
      {"IPv6 loopback", "GET /api/registers HTTP/1.1\r\nHost: [::1]:" + port, false, 200},
      {"a configured name in capitals", "GET / HTTP/1.1\r\nHost: TILL.LOCAL", false, 200},
      // A changing request is JSON, or a browser could send it from any page without asking.
      {"text/plain", receipts + own + "\r\nContent-Type: text/plain;charset=UTF-8", true, 415},
      {"a form", receipts + own + "\r\nContent-Type: application/x-www-form-urlencoded", true, 415},
      {"multipart", receipts + own + "\r\nContent-Type: multipart/form-data; boundary=x", true,
       415},
      {"no Content-Type", receipts + own, true, 415},
      {"a table as text",
       "PUT /api/registers/a/tables/departments HTTP/1.1\r\n" + own +
           "\r\nContent-Type: text/plain",
       true, 415},
      {"JSON in capitals", receipts + own + "\r\nContent-Type: Application/JSON; charset=utf-8",
       true, 200},
      // Origin: the service's own page and the listed origins only.
      {"another site", receipts + own + "\r\n" + jsonType + "\r\nOrigin: http://evil.example", true,
       403},
      {"another port of this computer",
       receipts + own + "\r\n" + jsonType + "\r\nOrigin: http://127.0.0.1:8080", true, 403},
      {"a sandboxed page", receipts + own + "\r\n" + jsonType + "\r\nOrigin: null", true, 403},
      {"the service's own page",
       receipts + own + "\r\n" + jsonType + "\r\nOrigin: http://127.0.0.1:" + port, true, 200},
      {"a listed origin",
       receipts + own + "\r\n" + jsonType + "\r\nOrigin: http://till.example:8080", true, 200,
       "Access-Control-Allow-Origin: http://till.example:8080"},
      {"preflight of a listed origin",
       "OPTIONS /api/registers/a/receipts HTTP/1.1\r\n" + own +
           "\r\nOrigin: http://till.example:8080\r\nAccess-Control-Request-Method: POST\r\n"
           "Access-Control-Request-Headers: content-type, idempotency-key, authorization",
       false, 204, "Access-Control-Allow-Headers: Content-Type, Idempotency-Key, Authorization"},
      {"preflight of another site",
       "OPTIONS /api/registers/a/receipts HTTP/1.1\r\n" + own +
           "\r\nOrigin: http://evil.example\r\nAccess-Control-Request-Method: POST",
       false, 403},
  };
  // Counts the POSTs expected to print, so the emulator's receipt count can prove that no refused
  // POST reached the register.
  int printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = RawRequest(Port(), c.head, c.withBody ? sale() : std::string());
    EXPECT_EQ(a.status, c.status) << a.head << "\n" << a.body;
    if (c.status >= 400) {
      // Parsing with exceptions off yields a discarded value on a body that is not JSON, so a
      // malformed refusal fails the check below instead of throwing.
      const json body = json::parse(a.body, nullptr, false);
      EXPECT_EQ(body["error"]["code"], 1004) << a.body;
    }
    if (!c.mustHave.empty()) {
      EXPECT_NE(a.head.find(c.mustHave), std::string::npos) << a.head;
    }
    // Only POSTs answered 200 print. The OPTIONS preflight (204) and the GETs do not, and the PUT
    // of a table is refused with 415.
    if (c.status == 200 && c.head.starts_with("POST")) ++printed;
  }
  // Equality means every 415 and 403 POST was stopped before the register.
  EXPECT_EQ(registers_[0]->Receipts(), printed);
  // A page of another site may read nothing: its GET is answered without the CORS header.
  const auto read =
      RawRequest(Port(), "GET /api/journal HTTP/1.1\r\n" + own + "\r\nOrigin: http://evil.example");
  // A read from another origin is still served. Without Access-Control-Allow-Origin, though, a
  // browser keeps the answer from that page.
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.head.find("Access-Control-Allow-Origin"), std::string::npos) << read.head;
}

TEST_F(Guard, TheBearerSchemeIsCaseInsensitiveAndTheTokenIsNot) {
  // 23 characters. The ServiceStart test shows that a token as short as "short" stops the service
  // from starting.
  const std::string token = "s3cret-token-0123456789";
  StartService(1, [&token](ServiceConfig& c) { c.token = token; });
  if (IsSkipped()) return;
  // The scheme is matched without regard to case and may be followed by extra spaces. The token
  // must match exactly, so a capitalised token, "Bearer" with no space, the Basic scheme and a
  // token missing its first character each get 401.
  const struct {
    std::string authorization;
    int status;
  } cases[] = {
      {"Bearer " + token, 200},
      {"bearer " + token, 200},
      {"BEARER  " + token, 200},
      {"Bearer " + std::string("S3CRET-TOKEN-0123456789"), 401},
      {"Bearer" + token, 401},
      {"Basic " + token, 401},
      {"Bearer " + token.substr(1), 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    EXPECT_EQ(RawRequest(Port(), "GET /api/registers HTTP/1.1\r\n" + HostHeader() +
                                     "\r\nAuthorization: " + c.authorization)
                  .status,
              c.status);
  }
}

TEST(ServiceStart, AShortTokenOrAnUnprotectedOuterAddressIsRefused) {
  TempFolder folder;
  const struct {
    const char* listen;
    const char* token;
  } cases[] = {{"127.0.0.1", "short"}, {"127.0.0.1.nip.io", ""}, {"0.0.0.0", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen + std::string(" ") + c.token);
    ServiceConfig config;
    // Port 0, so no fixed port is involved and the failure comes from the configuration.
    config.port = 0;
    config.listen = c.listen;
    config.token = c.token;
    config.journal = (folder.Path() / "journal.db").string();
    FiscalService service(config);
    std::string error;
    EXPECT_FALSE(service.Start(error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ServiceConfigTest, LoopbackIsAnAddressNotAPrefix) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.10.20.30", true},
      {"localhost", true},
      {"LocalHost", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"::ffff:127.0.0.1", true},
      {"127.0.0.1.nip.io", false},
      {"127.0.0.1x", false},
      {"0127.0.0.1", false},
      {"127.1", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"::2", false},
      {"", false},
      {"localhost.evil.example", false},
      {"::ffff:10.0.0.1", false},
      {"1::1", false},
  };
  // The whole string must be an address: all of 127/8, ::1 in any spelling and the IPv4-mapped
  // loopback pass. Prefixes, suffixes, the shortened 127.1 and a leading-zero octet do not.
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(ServiceConfigTest, TokensHostsAndOriginsAreChecked) {
  const std::string registers = R"("registers": [{"id": "a", "port": 3}])";
  // Each bad field is paired with a valid registers list, so that field alone must make
  // ParseConfig throw ConfigError.
  const char* bad[] = {
      R"("token": "short")",
      R"("allowedOrigins": ["null"])",
      R"("allowedOrigins": ["*"])",
      R"("allowedOrigins": ["http://till.example/page"])",
      R"("allowedOrigins": ["ftp://till.example"])",
      R"("allowedOrigins": "http://till.example")",
      R"("allowedHosts": ["till local"])",
      R"("allowedHosts": [""])",
      R"("connectionLimit": 0)",
      R"("headerTimeoutMs": 0)",
      R"("keyRetentionDays": 0)",
      R"("keyRetentionDays": "90")",
  };
  for (const char* field : bad) {
    EXPECT_THROW(ParseConfig("{" + std::string(field) + ", " + registers + "}"), ConfigError)
        << field;
  }
  const ServiceConfig c = ParseConfig(
      R"({"allowedOrigins": ["HTTP://Till.Example:80", "https://[::1]:8443"],
          "allowedHosts": ["Till.Local", "::1"], "token": "0123456789abcdef", )" +
      registers + "}");
  EXPECT_EQ(c.allowedOrigins,
            (std::vector<std::string>{"http://till.example", "https://[::1]:8443"}));
  EXPECT_EQ(c.allowedHosts, (std::vector<std::string>{"till.local", "[::1]"}));
}

TEST_F(Guard, BodiesAreHeldToTheLimitHoweverFramed) {
  StartService(1, [](ServiceConfig& c) { c.bodyLimit = 4096; });
  if (IsSkipped()) return;
  const std::string head = "POST /api/registers/a/receipts HTTP/1.1\r\n" + HostHeader() +
                           "\r\nContent-Type: application/json\r\n";
  // 300 KB in chunks: kept no further than the limit, refused when the body ends.
  {
    RawConnection c(Port());
    ASSERT_TRUE(c.Connected());
    c.Send(head + "Transfer-Encoding: chunked\r\n\r\n");
    // Each chunk is 0x400 = 1024 spaces, so 300 of them come to about 300 KB against a 4096-byte
    // limit. The loop ends early if a Send fails.
    const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    for (int i = 0; i < 300 && c.Send(chunk); ++i) {
    }
    // The zero-size chunk ends the body. The 413 is read only after it.
    c.Send("0\r\n\r\n");
    const auto a = c.Read();
    EXPECT_EQ(a.status, 413) << a.head;
    EXPECT_EQ(json::parse(a.body, nullptr, false)["error"]["code"], 1004) << a.body;
  }
  // A declared length over the limit is refused before the body is sent.
  {
    RawConnection c(Port());
    // No body follows the head: the refusal has to come from the declared length alone.
    c.Send(head + "Content-Length: 300000\r\n\r\n");
    EXPECT_EQ(c.Read().status, 413);
  }
  // A receipt in three chunks within the limit prints.
  {
    const std::string body = Sale("chunked").dump();
    // The pieces are split by integer division, so a length not divisible by three leaves a short
    // fourth piece. For example, 100 bytes gives a third of 33, pieces of 33, 33, 33 and 1, and
    // the sizes "21", "21", "21" and "1" in hex, as chunked framing requires.
    const std::size_t third = body.size() / 3;
    std::string chunked;
    for (std::size_t at = 0; at < body.size(); at += third) {
      const std::string part = body.substr(at, third);
      char size[16];
      std::snprintf(size, sizeof size, "%zx", part.size());
      chunked += std::string(size) + "\r\n" + part + "\r\n";
    }
    RawConnection c(Port());
    c.Send(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n");
    const auto a = c.Read();
    EXPECT_EQ(a.status, 200) << a.body;
  }
  // Only the chunked receipt within the limit printed. Both oversized bodies were refused before
  // reaching the register.
  EXPECT_EQ(registers_[0]->Receipts(), 1);
  // The service still answers after the oversized requests.
  EXPECT_EQ(Get("/api/registers/a/status").status, 200);
}

TEST_F(Guard, HeadersAndBodiesArriveWithinTheirDeadlines) {
  StartService(1, [](ServiceConfig& c) {
    c.headerTimeoutMs = 300;
    c.bodyTimeoutMs = 300;
  });
  if (IsSkipped()) return;
  // Half a request, then nothing.
  RawConnection silent(Port());
  // No blank line follows the Host line, so the header never completes.
  silent.Send("GET /api/registers HTTP/1.1\r\n" + HostHeader() + "\r\n");
  // A header that grows by a byte every 50 ms: never idle, never done.
  RawConnection dripping(Port());
  // The header line is left open. Each byte below keeps the connection active, so only a deadline
  // on the whole header can end it, not an idle timeout.
  dripping.Send("GET /api/registers HTTP/1.1\r\n" + HostHeader() + "\r\nX-Slow: ");
  // Headers in, half the body, then nothing.
  RawConnection halfBody(Port());
  // Declares 100 bytes of body but sends 7.
  halfBody.Send("POST /api/registers/a/receipts HTTP/1.1\r\n" + HostHeader() +
                "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"key\":");
  // A kept-alive connection that has been answered and then stays idle.
  RawConnection idle(Port());
  idle.Send("GET /api/registers HTTP/1.1\r\n" + HostHeader() + "\r\n\r\n");
  EXPECT_EQ(idle.Read().status, 200);

  // Up to 200 rounds of one byte and a 50 ms wait, about 10 s in all. A cut shows either as a
  // failing Send or as a close seen while waiting.
  bool dripCut = false;
  for (int i = 0; i < 200 && !dripCut; ++i) {
    dripCut = !dripping.Send("a");
    if (!dripCut) dripCut = dripping.ClosedWithin(50ms);
  }
  EXPECT_TRUE(dripCut);
  EXPECT_TRUE(silent.ClosedWithin(10s));
  EXPECT_TRUE(halfBody.ClosedWithin(10s));
  EXPECT_TRUE(idle.ClosedWithin(10s));
  // The half body never reached the register.
  EXPECT_EQ(registers_[0]->Receipts(), 0);
  EXPECT_EQ(Get("/api/registers/a/status").status, 200);
}

TEST_F(Guard, AConnectionPastTheLimitIsServedOnceSlowOnesAreCut) {
  StartService(1, [](ServiceConfig& c) {
    c.connectionLimit = 16;
    c.headerTimeoutMs = 500;
  });
  if (IsSkipped()) return;
  client_.reset();  // its kept-alive connection would take a place
  std::vector<std::unique_ptr<RawConnection>> slow;
  // Each connection sends only the request line and so holds one of the 16 places until the 500 ms
  // header deadline.
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    slow.back()->Send("GET /api/registers HTTP/1.1\r\n");
  }
  // The 17th waits in the system's queue until the deadline frees a place.
  RawConnection late(Port());
  late.Send("GET /api/registers HTTP/1.1\r\n" + HostHeader() + "\r\n\r\n");
  // The long wait covers the time in the system's queue. The answer comes only after the slow
  // connections are cut.
  EXPECT_EQ(late.Read(10s).status, 200);
  for (auto& c : slow) EXPECT_TRUE(c->ClosedWithin(10s));
}

TEST_F(Guard, ManyConnectionsAreServedAndSlowOnesHoldNobody) {
  StartService();
  if (IsSkipped()) return;
  // 200 connections that send half a request and wait.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Connected());
    // Each header stops at "X-", so all 200 stay incomplete.
    slow.back()->Send("POST /api/registers/a/receipts HTTP/1.1\r\n" + HostHeader() + "\r\nX-");
  }
  // Answered while all 200 half-requests are held open.
  EXPECT_EQ(Get("/api/registers/a/status").status, 200);
  // A burst of 100 connections at once, each answered.
  std::vector<std::future<int>> burst;
  for (int i = 0; i < 100; ++i) {
    // Each request runs on its own thread with its own connection, so the 100 arrive together.
    burst.push_back(std::async(std::launch::async, [this] {
      return RawRequest(Port(), "GET /api/registers/a/status HTTP/1.1\r\n" + HostHeader()).status;
    }));
  }
  int answered = 0;
  // A bool adds as 0 or 1.
  for (auto& f : burst) answered += f.get() == 200;
  EXPECT_EQ(answered, 100);
  // A kept-alive connection answers request after request.
  RawConnection kept(Port());
  // One connection reused 20 times. Each answer must come before the next request is sent.
  for (int i = 0; i < 20; ++i) {
    kept.Send("GET /api/registers/a/status HTTP/1.1\r\n" + HostHeader() + "\r\n\r\n");
    EXPECT_EQ(kept.Read().status, 200);
  }
}

TEST_F(Guard, ASecondServiceOnTheSamePortDoesNotStart) {
  StartService();
  if (IsSkipped()) return;
  ServiceConfig second;
  second.port = Port();
  // A journal of its own and a virtual register, so only the port collides with the first service.
  second.journal = (folder_->Path() / "second.db").string();
  RegisterConfig v;
  v.id = "v";
  v.isVirtual = true;
  second.registers.push_back(v);
  FiscalService other(second);
  std::string error;
  EXPECT_FALSE(other.Start(error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;

  // The program says so and ends.
  const auto configPath = folder_->Path() / "second.json";
  // The same collision set up for the program run on its own, with a third journal.
  std::ofstream(configPath) << json{{"port", Port()},
                                    {"journal", (folder_->Path() / "third.db").string()},
                                    {"registers", {{{"id", "v"}, {"virtual", true}}}}}
                                   .dump();
  const std::string command =
      std::string(FELIKS_PROGRAM) + " serve --config " + configPath.string() + " 2>&1";
  FILE* program = popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  std::string output;
  char line[512];
  while (fgets(line, sizeof line, program) != nullptr) output += line;
  // pclose gives the program's exit status, which must be non-zero. The output must say "in use"
  // and must never announce that it is listening.
  const int status = pclose(program);
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("in use"), std::string::npos) << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
  // The first still serves.
  EXPECT_EQ(Get("/api/registers").status, 200);
}

}  // namespace
}  // namespace feliks::service::testing
