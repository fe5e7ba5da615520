// The technician's page in a real headless browser (Debian's chromium), driven over the
// DevTools protocol on a pipe: each register's state at a glance (idle, printing, lost, out of
// paper), the reports offered only when they can print, the journal's pages, the token prompt;
// a page of another origin prints nothing unless its origin is listed. The tests skip when
// chromium is not installed. FELIKS_PAGE_SCREENSHOTS names a folder to keep pictures of the
// page's states in (serve-page-STATE.png).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "device/protocol.h"
#include "service_fixture.h"

// Passed to posix_spawn so that the browser inherits the test's environment.
extern char** environ;

namespace feliks::service::testing {
namespace {

// The first of the two usual paths that is executable. An empty result makes every ServicePage
// test skip.
std::string FindChromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Each character of the alphabet adds 6 bits, and whenever 8 or more have gathered the top 8
// become a byte. Characters outside the alphabet, '=' padding included, are skipped. For example,
// four characters give 24 bits and three bytes; three characters give 18 bits, two bytes and 2
// leftover bits, which are dropped.
std::string Base64Decode(const std::string& in) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : in) {
    const auto pos = kAlphabet.find(c);
    if (pos == std::string::npos) continue;
    // Unsigned shifting lets old high bits fall off. Only the lowest bits+8 are ever read, so the
    // lost bits are never needed.
    value = (value << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

// A browser speaking the DevTools protocol on a pipe: NUL-terminated JSON messages.
class Browser {
 public:
  // The DevTools pipe makes the browser read commands from descriptor 3 and write replies to 4.
  // The pipe ends are therefore duplicated onto those numbers in the child, and stdout and stderr
  // go to /dev/null. If a pipe cannot be made, pid_ stays -1 and Running is false.
  Browser(const std::string& program, const std::string& profile) {
    int toBrowser[2], fromBrowser[2];
    if (pipe(toBrowser) != 0 || pipe(fromBrowser) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{program,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--no-first-run",
                                   "--user-data-dir=" + profile,
                                   "--window-size=1280,800",
                                   "--remote-debugging-pipe",
                                   "about:blank"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A failed spawn leaves pid_ at -1, so Running reports it.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends and keeps the write end of one pipe as in_ and the read
    // end of the other as out_.
    close(toBrowser[0]);
    close(fromBrowser[1]);
    in_ = toBrowser[1];
    out_ = fromBrowser[0];
  }
  // The browser is killed and reaped, so no browser process outlives the test.
  ~Browser() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }

  // Sends a command and answers its result (null on an error or after 30 s).
  json Call(const std::string& method, json params = json::object(),
            const std::string& session = {}) {
    // Each command gets the next id, and its reply is recognised by that id. With a session id the
    // message goes to that tab.
    json message = {{"id", ++id_}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // Whole messages already buffered are read first. A partial message stays in buffer_ until
      // the rest arrives.
      for (auto zero = buffer_.find('\0'); zero != std::string::npos; zero = buffer_.find('\0')) {
        const json reply = json::parse(buffer_.substr(0, zero), nullptr, false);
        buffer_.erase(0, zero + 1);
        // Events carry no id and read as 0, and replies to earlier ids are dropped; either way
        // they are erased and skipped.
        if (reply.is_object() && reply.value("id", 0) == id_) {
          // An error reply has no "result" and gives null.
          return reply.contains("result") ? reply["result"] : json();
        }
      }
      pollfd p{out_, POLLIN, 0};
      // Polling in 200 ms slices keeps the 30 s deadline checked even when nothing arrives.
      if (poll(&p, 1, 200) <= 0) continue;
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      // End of file or a read error means the browser is gone.
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return nullptr;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int id_ = 0;
  std::string buffer_;
};

// A tab of the browser on one page.
class Tab {
 public:
  // Opens a new target on the url and attaches with flatten true, which gives the session id that
  // later commands for this tab carry. If either step fails, session_ stays empty and Open is
  // false.
  Tab(Browser& browser, const std::string& url) : browser_(browser) {
    const json target = browser.Call("Target.createTarget", {{"url", url}});
    if (!target.is_object()) return;
    const json attached = browser.Call("Target.attachToTarget",
                                       {{"targetId", target["targetId"]}, {"flatten", true}});
    if (attached.is_object()) session_ = attached["sessionId"];
  }
  bool Open() const { return !session_.empty(); }
  // returnByValue brings the result back as JSON. A failed call, or a value that JSON cannot carry
  // such as undefined, gives null.
  json Evaluate(const std::string& expression) {
    const json r = browser_.Call("Runtime.evaluate",
                                 {{"expression", expression}, {"returnByValue", true}}, session_);
    return r.is_object() && r.contains("result") ? r["result"].value("value", json()) : json();
  }
  // Polls up to 300 times, 50 ms apart (about 15 s), until the expression gives exactly true.
  bool WaitFor(const std::string& expression) {
    for (int i = 0; i < 300; ++i) {
      if (Evaluate(expression) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // A picture of the whole page as PNG bytes (empty when the browser gave none).
  std::string Screenshot() {
    // The viewport is set to the page's full scroll height, at least 600, so that the capture
    // holds the whole page.
    const json height = Evaluate("document.documentElement.scrollHeight");
    browser_.Call("Emulation.setDeviceMetricsOverride",
                  {{"width", 1280},
                   {"height", std::max(600, height.is_number() ? height.get<int>() : 0)},
                   {"deviceScaleFactor", 1},
                   {"mobile", false}},
                  session_);
    const json picture = browser_.Call("Page.captureScreenshot", {{"format", "png"}}, session_);
    // The DevTools reply carries the picture base64-encoded in "data".
    return picture.is_object() ? Base64Decode(picture.value("data", "")) : std::string();
  }

 private:
  Browser& browser_;
  std::string session_;
};

// A web till's page served by a server of its own on 127.0.0.1: another origin than the
// service's. On load it tries to print through the service every way a page can: fetch with
// JSON (which needs the service's consent in a preflight), with text and form bodies (which do
// not), and a form submitted into a frame with a body that reads as JSON.
class TillPage {
 public:
  TillPage() {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_, "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Stopping the server lets listen_after_bind return, so that the join ends.
  ~TillPage() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sets the page before the browser loads it; `tag` starts its keys.
  void Write(int servicePort, const std::string& tag) {
    const std::string service = "http://127.0.0.1:" + std::to_string(servicePort);
    // Each attempt records its status and body, or the fetch error. The form's input name is the
    // sale JSON without its closing brace, followed by ', "x": "', and its value is '"}', so the
    // text/plain body "name=value" reads as one JSON object. results.done marks the end of the
    // script and results.submitted the frame's load.
    page_ = R"(<!doctype html><meta charset="utf-8"><body><iframe name="sink" id="sink"></iframe>
<script>
const S = ")" +
            service + R"(", TAG = ")" + tag + R"(";
window.results = {};
const sale = k => JSON.stringify({key: k, items: [{name: "X", price: "1.00"}],
                                  payments: [{type: 1, amount: "1.00"}]});
async function attempt(name, init) {
  try {
    const r = await fetch(S + "/api/registers/a/receipts", Object.assign({method: "POST"}, init));
    results[name] = r.status + " " + await r.text();
  } catch (e) { results[name] = "failed " + e; }
}
(async () => {
  await attempt("json", {headers: {"Content-Type": "application/json"}, body: sale(TAG + "-json")});
  await attempt("text", {headers: {"Content-Type": "text/plain"}, body: sale(TAG + "-text")});
  await attempt("form", {body: new URLSearchParams({key: TAG + "-form"})});
  await attempt("opaque", {mode: "no-cors", headers: {"Content-Type": "text/plain"},
                           body: sale(TAG + "-opaque")});
  const f = document.createElement("form");
  f.method = "POST"; f.action = S + "/api/registers/a/receipts"; f.enctype = "text/plain";
  f.target = "sink";
  const i = document.createElement("input");
  i.name = sale(TAG + "-submitted").slice(0, -1) + ', "x": "';
  i.value = '"}';
  f.appendChild(i);
  document.body.appendChild(f);
  document.getElementById("sink").onload = () => { results.submitted = true; };
  f.submit();
  results.done = true;
})();
</script>)";
  }

 private:
  std::string page_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class ServicePage : public ServiceTest {
 protected:
  // Every test of this fixture skips when chromium is missing; the SKIP line also goes to stdout.
  void SetUp() override {
    chromium_ = FindChromium();
    if (chromium_.empty()) {
      std::cout << "SKIP: chromium is not installed\n";
      GTEST_SKIP() << "chromium is not installed";
    }
  }
  // The tab holds a reference to the browser, so it goes first; the service is stopped after both.
  void TearDown() override {
    tab_.reset();
    browser_.reset();
    ServiceTest::TearDown();
  }
  // Opens the service's page in a new browser and waits for `ready` (by default: the page has
  // shown the registers and the journal once).
  void OpenPage(const std::string& ready = "document.body.dataset.loaded === 'yes'") {
    // The profile lives in the test's temporary folder, so each test starts with a fresh browser
    // profile.
    browser_ = std::make_unique<Browser>(chromium_, (folder_->Path() / "profile").string());
    ASSERT_TRUE(browser_->Running());
    tab_ = std::make_unique<Tab>(*browser_,
                                 "http://127.0.0.1:" + std::to_string(service_->Port()) + "/");
    ASSERT_TRUE(tab_->Open()) << "the browser did not open the page";
    // On a timeout the message shows the page's body text.
    ASSERT_TRUE(tab_->WaitFor("document.body && " + ready)) << Text("body");
  }
  json Eval(const std::string& expression) { return tab_->Evaluate(expression); }
  bool WaitFor(const std::string& expression) { return tab_->WaitFor(expression); }
  // The text of the first element `selector` finds ("" when none).
  std::string Text(const std::string& selector) {
    // The selector is dumped as JSON so that any quotes in it become a valid JavaScript string
    // literal.
    const json text =
        Eval("(e => e ? e.innerText : '')(document.querySelector(" + json(selector).dump() + "))");
    return text.is_string() ? text.get<std::string>() : std::string();
  }
  std::string Row(const std::string& id) { return Text("tr[data-register=\"" + id + "\"]"); }
  // Waits until the row of register `id` shows `text`.
  bool RowShows(const std::string& id, const std::string& text) {
    // Waits instead of reading once, because the row may not show the text yet.
    return WaitFor("(r => r && r.innerText.includes(" + json(text).dump() +
                   "))(document.querySelector('tr[data-register=\"" + id + "\"]'))");
  }
  // The class names of the row's buttons, in page order, such as {"x-report", "z-report"}; empty
  // when the row has no buttons or none exists.
  std::vector<std::string> Buttons(const std::string& id) {
    const json names = Eval("[...document.querySelectorAll('tr[data-register=\"" + id +
                            "\"] button')].map(b => b.className)");
    return names.is_array() ? names.get<std::vector<std::string>>() : std::vector<std::string>{};
  }
  // Keeps a picture of the page as serve-page-`state`.png when asked to.
  void Shot(const std::string& state) {
    // Without FELIKS_PAGE_SCREENSHOTS no picture is taken and nothing is checked.
    const char* folder = std::getenv("FELIKS_PAGE_SCREENSHOTS");
    if (folder == nullptr) return;
    const std::string png = tab_->Screenshot();
    ASSERT_FALSE(png.empty()) << state;
    std::ofstream(std::string(folder) + "/serve-page-" + state + ".png", std::ios::binary) << png;
  }

  std::string chromium_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<Tab> tab_;
};

using Strings = std::vector<std::string>;

TEST_F(ServicePage, APageOfAnotherOriginPrintsOnlyWhenItsOriginIsListed) {
  TillPage stranger, till;
  // Only the till's origin is listed; the stranger's origin is not.
  StartService(1, [&till](ServiceConfig& c) { c.allowedOrigins = {till.Origin()}; });
  if (IsSkipped()) return;
  stranger.Write(service_->Port(), "stranger");
  till.Write(service_->Port(), "till");
  Browser browser(chromium_, (folder_->Path() / "profile").string());
  ASSERT_TRUE(browser.Running());
  const std::string finished =
      "window.results && results.done === true && results.submitted === true";

  Tab strangerTab(browser, stranger.Origin() + "/");
  ASSERT_TRUE(strangerTab.Open());
  ASSERT_TRUE(strangerTab.WaitFor(finished))
      << strangerTab.Evaluate("JSON.stringify(window.results)");
  const json strangerSaw = strangerTab.Evaluate("JSON.stringify(results)");
  // No attempt from the unlisted origin printed: not the JSON fetch, the text, form or no-cors
  // fetches, nor the form submitted into the frame.
  EXPECT_EQ(registers_[0]->Receipts(), 0) << strangerSaw;
  EXPECT_EQ(Get("/api/journal").body["entries"].size(), 0u);

  Tab tillTab(browser, till.Origin() + "/");
  ASSERT_TRUE(tillTab.Open());
  ASSERT_TRUE(tillTab.WaitFor(finished)) << tillTab.Evaluate("JSON.stringify(window.results)");
  const std::string json = tillTab.Evaluate("results.json");
  // The JSON fetch from the listed origin printed receipt 1, and its answer could be read.
  EXPECT_TRUE(json.starts_with("200 ")) << json;  // printed, and the page may read the answer
  EXPECT_NE(json.find("\"receipt\":1"), std::string::npos) << json;
  const std::string text = tillTab.Evaluate("results.text");
  // A text/plain body is refused with 415 even from the listed origin, so only the JSON attempt
  // printed and the count is one.
  EXPECT_TRUE(text.starts_with("415 ")) << text;
  EXPECT_EQ(registers_[0]->Receipts(), 1) << tillTab.Evaluate("JSON.stringify(results)");
}

TEST_F(ServicePage, ShowsTheRegisterAtAGlanceAndPrintsAnXReport) {
  StartService();
  if (IsSkipped()) return;
  ASSERT_EQ(
      Post("/api/registers/a/cash", json{{"key", "float"}, {"direction", "in"}, {"amount", 1000}})
          .status,
      200);
  ASSERT_EQ(Post("/api/registers/a/receipts", Sale("before-page")).status, 200);
  OpenPage();
  // Waits until the sale's total shows before reading the row's text once.
  ASSERT_TRUE(RowShows("a", "105,80"));
  const std::string row = Row("a");
  for (const char* shown : {"ФЕЛИКС РМК", "00012345", "есть", "№ 1 открыта", "не позднее",
                            "идет 0 мин", "№ 1 на 105,80\u00a0₽", "1\u00a0105,80\u00a0₽"}) {
    EXPECT_NE(row.find(shown), std::string::npos) << shown << " in " << row;
  }
  // With the shift open, both reports are offered.
  EXPECT_EQ(Buttons("a"), (Strings{"x-report", "z-report"}));
  const std::string journal = Text("#journal");
  for (const char* shown :
       {"before-page", "Чек продажи", "105,80", "смена 1, чек № 1", "Внесение", "1\u00a0000,00"}) {
    EXPECT_NE(journal.find(shown), std::string::npos) << shown << " in " << journal;
  }
  EXPECT_NE(Text("#pages").find("документов за день: 2"), std::string::npos) << Text("#pages");
  EXPECT_EQ(journal.find("undefined"), std::string::npos) << journal;
  Shot("idle");

  // An X report that takes a while: the register's row says it is printing meanwhile.
  ASSERT_TRUE(registers_[0]->Emu().Control("state report-polls 10").ok);
  // The tape length is taken before the report, so that only what the report printed is checked.
  const std::size_t tapeBefore = registers_[0]->Tape().size();
  // The expression ends with true so that it yields a plain value after the click.
  Eval("document.querySelector('tr[data-register=\"a\"] button.x-report').click(); true");
  ASSERT_TRUE(RowShows("a", "печатает")) << Row("a");
  ASSERT_TRUE(WaitFor("document.querySelector('#journal').innerText.includes('печатается')"))
      << Text("#journal");
  Shot("printing");
  ASSERT_TRUE(
      WaitFor("document.getElementById('message').textContent.includes('X-отчет напечатан')"))
      << Text("#message");
  const std::string printed = registers_[0]->Tape().substr(tapeBefore);
  EXPECT_NE(printed.find("X-ОТЧЕТ"), std::string::npos) << printed;
  ASSERT_TRUE(WaitFor("document.querySelector('#journal').innerText.includes('X-отчет')"));

  // A receipt whose register stops answering at its closing command: the page lists it among
  // the documents of unknown outcome, with what happened, and offers no report until it is
  // resolved.
  registers_[0]->FaultAtCommand(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                                [](emu::LinkFaults& f) { f.noAnswers = 1 << 30; });
  // Without an answer to the closing command the receipt fails with 502; the page then lists it
  // under #pending.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("lost-at-page")).status, 502);
  ASSERT_TRUE(WaitFor("document.querySelector('#pending').innerText.includes('lost-at-page')"));
  const std::string pending = Text("#pending tr[data-key=\"lost-at-page\"]");
  EXPECT_NE(pending.find("00012345"), std::string::npos) << pending;
  EXPECT_NE(pending.find("исход будет прочитан с кассы"), std::string::npos) << pending;
  EXPECT_NE(pending.find("Не напечатан"), std::string::npos) << pending;
  ASSERT_TRUE(RowShows("a", "сначала решите")) << Row("a");
  // No report is offered while a document of unknown outcome is unresolved.
  EXPECT_EQ(Buttons("a"), Strings{});
}

TEST_F(ServicePage, ALostRegisterAndOneOutOfPaperSayWhyAndOfferNoReport) {
  StartService(2);
  if (IsSkipped()) return;
  OpenPage();
  // A closed shift needs no Z report.
  ASSERT_TRUE(RowShows("a", "закрыта"));
  EXPECT_EQ(Buttons("a"), Strings{"x-report"});
  EXPECT_NE(Row("a").find("Z-отчет не нужен"), std::string::npos) << Row("a");

  // WithModel sets paper out directly in the emulated register's state.
  registers_[0]->Emu().WithModel([](emu::RegisterModel& m) { m.State().paperOut = true; });
  ASSERT_TRUE(RowShows("a", "нет бумаги")) << Row("a");
  EXPECT_EQ(Buttons("a"), Strings{});
  EXPECT_NE(Row("a").find("вставьте бумагу"), std::string::npos) << Row("a");
  Shot("paper-out");
  registers_[0]->Emu().WithModel([](emu::RegisterModel& m) { m.State().paperOut = false; });
  // With paper back, the single X report button returns, since the shift is still closed.
  ASSERT_TRUE(WaitFor("document.querySelectorAll('tr[data-register=\"a\"] button').length === 1"));

  registers_[1]->Emu().Stop();
  ASSERT_TRUE(RowShows("b", "нет связи")) << Row("b");
  const std::string lost = Row("b");
  const json status = Get("/api/registers/b/status").body;
  // The row shows the error text that the register's status reports.
  EXPECT_NE(lost.find(status["error"]["text"].get<std::string>()), std::string::npos)
      << lost << "\n"
      << status;
  EXPECT_NE(lost.find("00012345"), std::string::npos) << lost;  // which register is missing
  EXPECT_EQ(Eval("document.querySelector('tr[data-register=\"b\"]').className"), "lost");
  EXPECT_EQ(Buttons("b"), Strings{});
  EXPECT_EQ(Buttons("a"), Strings{"x-report"});  // the other register goes on
  Shot("lost");
}

TEST_F(ServicePage, AskedForTheTokenItKeepsItInThisTabOnly) {
  const std::string token = "page-token-0123456789";
  StartService(1, [&](ServiceConfig& c) { c.token = token; });
  if (IsSkipped()) return;
  OpenPage("document.body.dataset.token === 'asked'");
  // Until a token is given, only the token form shows: no register rows and hidden content.
  EXPECT_FALSE(Eval("document.getElementById('token-form').hidden"));
  EXPECT_EQ(Eval("document.querySelectorAll('#registers tbody tr').length"), 0);
  EXPECT_TRUE(Eval("document.getElementById('content').hidden"));
  Shot("token");

  const auto give = [&](const std::string& value) {
    Eval("document.getElementById('token').value = " + json(value).dump() +
         "; document.getElementById('token-form').requestSubmit(); true");
  };
  // A wrong token: the page says why and stores nothing.
  give("not-the-token-at-all");
  ASSERT_TRUE(WaitFor("document.getElementById('token-why').textContent.includes('не подошел')"))
      << Text("#token-form");
  // A null result means getItem found no stored token.
  EXPECT_EQ(Eval("sessionStorage.getItem('feliks-token')"), json());

  give(token);
  ASSERT_TRUE(WaitFor("document.body.dataset.loaded === 'yes'")) << Text("body");
  ASSERT_TRUE(RowShows("a", "00012345"));
  EXPECT_FALSE(Eval("document.getElementById('content').hidden"));
  EXPECT_TRUE(Eval("document.getElementById('token-form').hidden"));
  // The token is kept only in sessionStorage: not in localStorage, a cookie, the URL or the
  // emptied input.
  EXPECT_EQ(Eval("sessionStorage.getItem('feliks-token')"), token);
  EXPECT_EQ(Eval("localStorage.length"), 0);
  EXPECT_EQ(Eval("document.cookie"), "");
  EXPECT_EQ(Eval("location.href.includes('token')"), false);
  EXPECT_EQ(Eval("document.getElementById('token').value"), "");
  // A reload in the same tab needs no prompt.
  Eval("window.before = true; location.reload(); true");
  ASSERT_TRUE(WaitFor("!window.before && document.body && document.body.dataset.loaded === 'yes'"));
  EXPECT_TRUE(Eval("document.getElementById('token-form').hidden"));
}

TEST_F(ServicePage, TheJournalIsPagedNewestFirstWithFailuresInTheRegistersWords) {
  StartService();
  if (IsSkipped()) return;
  // Zero-padded keys, "t-01" to "t-22", so that the expected orders read naturally.
  for (int i = 1; i <= 22; ++i) {
    const std::string key = "t-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    ASSERT_EQ(Post("/api/registers/a/text", json{{"key", key}, {"text", key}}).status, 200);
  }
  ASSERT_EQ(Post("/api/registers/a/receipts", Sale("sale")).status, 200);
  registers_[0]->Emu().WithModel([](emu::RegisterModel& m) { m.State().paperOut = true; });
  // With paper out, the register refuses the sale with 422. That makes 22 texts, a sale and this
  // refusal: 24 documents.
  const Answer refused = Post("/api/registers/a/receipts", Sale("no-paper", "3.00"));
  ASSERT_EQ(refused.status, 422) << refused.body;
  OpenPage();

  const auto keys = [&] {
    const json k =
        Eval("[...document.querySelectorAll('#journal tbody tr')].map(r => r.dataset.key)");
    return k.is_array() ? k.get<Strings>() : Strings{};
  };
  Strings first = keys();
  // Newest first, 20 per page: no-paper, sale, then t-22 down to t-05, which is 2 + 18 = 20.
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first.front(), "no-paper");
  EXPECT_EQ(first[1], "sale");
  EXPECT_EQ(first.back(), "t-05");
  EXPECT_NE(Text("#pages").find("страница 1 из 2, документов за день: 24"), std::string::npos)
      << Text("#pages");
  EXPECT_EQ(Eval("document.getElementById('newer').disabled"), true);
  const std::string failed = Text("#journal tr[data-key=\"no-paper\"]");
  const std::string registerSaid = refused.body["error"]["text"];
  for (const std::string& shown : {std::string("Касса отказала"), registerSaid, std::string("6,00"),
                                   std::string("не выполнено")}) {
    EXPECT_NE(failed.find(shown), std::string::npos) << shown << " in " << failed;
  }

  Eval("document.getElementById('older').click(); true");
  // The second page holds the 4 that remain, t-04 down to t-01.
  ASSERT_TRUE(WaitFor("document.querySelectorAll('#journal tbody tr').length === 4"));
  EXPECT_EQ(keys(), (Strings{"t-04", "t-03", "t-02", "t-01"}));
  EXPECT_EQ(Eval("document.getElementById('older').disabled"), true);
  EXPECT_NE(Text("#pages").find("страница 2 из 2"), std::string::npos) << Text("#pages");
  // A refresh shows the page being read again, not the first one.
  Eval("document.querySelector('#journal tbody').replaceChildren(); refresh(); true");
  ASSERT_TRUE(WaitFor("document.querySelectorAll('#journal tbody tr').length > 0"));
  EXPECT_EQ(keys(), (Strings{"t-04", "t-03", "t-02", "t-01"}));

  Eval("document.getElementById('newer').click(); true");
  ASSERT_TRUE(WaitFor("document.querySelectorAll('#journal tbody tr').length === 20"));
  EXPECT_EQ(keys().front(), "no-paper");
}

// The page's own rules, from status values no register needs to be driven into: the shift's
// age warning in its last hour before 24, the reports offered, the Russian text of a failure.
TEST_F(ServicePage, ThePagesRulesForShiftAgeReportsAndFailures) {
  StartService();
  if (IsSkipped()) return;
  OpenPage();
  // shiftLines gives [text, class] pairs. The last line's class is small below 1380 minutes (23
  // h), warn from 1380 to 1439, and bad from 1440 (24 h). For example, 1380 minutes leaves 60,
  // shown as "1 ч 0 мин".
  const struct {
    const char* status;
    const char* shows;
    const char* lastClass;  // of the shift cell's last line
  } shifts[] = {
      {"{shiftOpen: false, shiftNumber: 3}", "закрыта / закрытых смен: 3", "small"},
      {"{shiftOpen: true, currentShift: 4}", "№ 4 открыта / время открытия неизвестно", "small"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 0, shiftOpenedExact: true}",
       "идет 0 мин", "small"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 1379}", "идет 22 ч 59 мин", "small"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 1380}",
       "до 24 часов смены осталось 1 ч 0 мин", "warn"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 1439}", "осталось 1 мин", "warn"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 1440}", "больше 24 часов", "bad"},
      {"{shiftOpen: true, currentShift: 4, shiftAgeMinutes: 1800}", "идет 30 ч 0 мин", "bad"},
  };
  for (const auto& c : shifts) {
    SCOPED_TRACE(c.status);
    const json lines = Eval(std::string("shiftLines(") + c.status + ")");
    ASSERT_TRUE(lines.is_array() && !lines.empty()) << lines;
    std::string text;
    // The lines are joined with " / " so that one expected text may span lines.
    for (const json& l : lines) text += (text.empty() ? "" : " / ") + l[0].get<std::string>();
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
    EXPECT_EQ(lines.back()[1], c.lastClass) << text;
  }

  const struct {
    const char* status;
    Strings buttons;
    const char* why;
  } offers[] = {
      {"{connected: true, shiftOpen: true, paper: 'ok'}", {"x-report", "z-report"}, ""},
      {"{connected: true, shiftOpen: false, paper: 'ok'}", {"x-report"}, "Z-отчет не нужен"},
      {"{connected: false, shiftOpen: true}", {}, "нет связи"},
      {"{connected: true, shiftOpen: true, paper: 'out'}", {}, "вставьте бумагу"},
      {"{connected: true, shiftOpen: true, paper: 'ok', unsettled: true}", {}, "неизвестным"},
      {"{connected: true, shiftOpen: true, paper: 'ok', receiptOpen: true}", {}, "открыт чек"},
  };
  for (const auto& c : offers) {
    SCOPED_TRACE(c.status);
    // reportsOffered gives each button as an array whose first item is its class name; the buttons
    // are mapped to those names and returned with why.
    const json o = Eval(std::string("(o => ({b: o.buttons.map(b => b[0]), why: o.why}))"
                                    "(reportsOffered(") +
                        c.status + "))");
    EXPECT_EQ(o["b"].get<Strings>(), c.buttons) << o;
    // An empty why matches any text, because find("") is 0.
    EXPECT_NE(o["why"].get<std::string>().find(c.why), std::string::npos) << o;
  }

  const struct {
    const char* call;
    const char* starts;
  } failures[] = {
      {"failure(502, {code: 1007, text: 'Нет связи', sent: false})",
       "Нет связи с кассой, ничего не отправлено; можно повторить (Нет связи, код 1007)"},
      {"failure(502, {code: 1007, text: 'Нет связи'})", "Ответ кассы потерян"},
      {"failure(422, {code: 3001, text: 'Нет бумаги'})", "Касса отказала (Нет бумаги, код 3001)"},
      {"failure(409, {code: 1004})", "Ключ занят"},
      {"failure(400, {code: 1004, text: 'Неверный параметр'})", "Запрос неверен"},
      {"failure(503, {})", "Касса занята"},
      {"money('1234.5') + ' / ' + money(-5) + ' / ' + money('')",
       "1\u00a0234,50\u00a0₽ / −5,00\u00a0₽ / "},
  };
  for (const auto& c : failures) {
    const json text = Eval(c.call);
    ASSERT_TRUE(text.is_string()) << c.call;
    // Only the start of each text is compared, so more words may follow.
    EXPECT_TRUE(text.get<std::string>().starts_with(c.starts)) << c.call << ": " << text;
  }
}

}  // namespace
}  // namespace feliks::service::testing
