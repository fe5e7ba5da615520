// The technician's page in a real headless browser (Debian's chromium), driven over the
// DevTools protocol on a pipe: the page loads, shows the emulated register's state, and its X
// report button prints an X report on the register's tape; a page of another origin prints
// nothing unless its origin is listed. The tests skip when chromium is not installed.
// FELIKS_PAGE_SCREENSHOT names a file to keep a picture of the page in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "device/protocol.h"
#include "service_fixture.h"

extern char** environ;

namespace feliks::service::testing {
namespace {

std::string FindChromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

std::string Base64Decode(const std::string& in) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : in) {
    const auto pos = kAlphabet.find(c);
    if (pos == std::string::npos) continue;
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
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toBrowser[0]);
    close(fromBrowser[1]);
    in_ = toBrowser[1];
    out_ = fromBrowser[0];
  }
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
    json message = {{"id", ++id_}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (auto zero = buffer_.find('\0'); zero != std::string::npos; zero = buffer_.find('\0')) {
        const json reply = json::parse(buffer_.substr(0, zero), nullptr, false);
        buffer_.erase(0, zero + 1);
        if (reply.is_object() && reply.value("id", 0) == id_) {
          return reply.contains("result") ? reply["result"] : json();
        }
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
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
  Tab(Browser& browser, const std::string& url) : browser_(browser) {
    const json target = browser.Call("Target.createTarget", {{"url", url}});
    if (!target.is_object()) return;
    const json attached = browser.Call("Target.attachToTarget",
                                       {{"targetId", target["targetId"]}, {"flatten", true}});
    if (attached.is_object()) session_ = attached["sessionId"];
  }
  bool Open() const { return !session_.empty(); }
  json Evaluate(const std::string& expression) {
    const json r = browser_.Call("Runtime.evaluate",
                                 {{"expression", expression}, {"returnByValue", true}}, session_);
    return r.is_object() && r.contains("result") ? r["result"].value("value", json()) : json();
  }
  bool WaitFor(const std::string& expression) {
    for (int i = 0; i < 300; ++i) {
      if (Evaluate(expression) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
  ~TillPage() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Sets the page before the browser loads it; `tag` starts its keys.
  void Write(int servicePort, const std::string& tag) {
    const std::string service = "http://127.0.0.1:" + std::to_string(servicePort);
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

class ServicePage : public ServiceTest {};

TEST_F(ServicePage, APageOfAnotherOriginPrintsOnlyWhenItsOriginIsListed) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    std::cout << "SKIP: chromium is not installed\n";
    GTEST_SKIP() << "chromium is not installed";
  }
  TillPage stranger, till;
  StartService(1, [&till](ServiceConfig& c) { c.allowedOrigins = {till.Origin()}; });
  if (IsSkipped()) return;
  stranger.Write(service_->Port(), "stranger");
  till.Write(service_->Port(), "till");
  Browser browser(chromium, (folder_->Path() / "profile").string());
  ASSERT_TRUE(browser.Running());
  const std::string finished =
      "window.results && results.done === true && results.submitted === true";

  Tab strangerTab(browser, stranger.Origin() + "/");
  ASSERT_TRUE(strangerTab.Open());
  ASSERT_TRUE(strangerTab.WaitFor(finished))
      << strangerTab.Evaluate("JSON.stringify(window.results)");
  const json strangerSaw = strangerTab.Evaluate("JSON.stringify(results)");
  EXPECT_EQ(registers_[0]->Receipts(), 0) << strangerSaw;
  EXPECT_EQ(Get("/api/journal").body["entries"].size(), 0u);

  Tab tillTab(browser, till.Origin() + "/");
  ASSERT_TRUE(tillTab.Open());
  ASSERT_TRUE(tillTab.WaitFor(finished)) << tillTab.Evaluate("JSON.stringify(window.results)");
  const std::string json = tillTab.Evaluate("results.json");
  EXPECT_TRUE(json.starts_with("200 ")) << json;  // printed, and the page may read the answer
  EXPECT_NE(json.find("\"receipt\":1"), std::string::npos) << json;
  const std::string text = tillTab.Evaluate("results.text");
  EXPECT_TRUE(text.starts_with("415 ")) << text;
  EXPECT_EQ(registers_[0]->Receipts(), 1) << tillTab.Evaluate("JSON.stringify(results)");
}

TEST_F(ServicePage, ShowsTheRegisterAndPrintsAnXReport) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    std::cout << "SKIP: chromium is not installed\n";
    GTEST_SKIP() << "chromium is not installed";
  }
  StartService();
  if (IsSkipped()) return;
  ASSERT_EQ(Post("/api/registers/a/receipts", Sale("before-page")).status, 200);
  Browser browser(chromium, (folder_->Path() / "profile").string());
  ASSERT_TRUE(browser.Running());
  const json target =
      browser.Call("Target.createTarget",
                   {{"url", "http://127.0.0.1:" + std::to_string(service_->Port()) + "/"}});
  ASSERT_TRUE(target.is_object()) << "the browser did not open the page";
  const json attached =
      browser.Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
  ASSERT_TRUE(attached.is_object());
  const std::string session = attached["sessionId"];
  const auto evaluate = [&](const std::string& expression) {
    const json r = browser.Call("Runtime.evaluate",
                                {{"expression", expression}, {"returnByValue", true}}, session);
    return r.is_object() && r.contains("result") ? r["result"].value("value", json()) : json();
  };
  const auto waitFor = [&](const std::string& expression) {
    for (int i = 0; i < 300; ++i) {
      if (evaluate(expression) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(waitFor("document.body && document.body.dataset.loaded === 'yes'"));
  const std::string row = evaluate("document.querySelector('tr[data-register=\"a\"]').innerText");
  EXPECT_NE(row.find("ФЕЛИКС РМК"), std::string::npos) << row;
  EXPECT_NE(row.find("00012345"), std::string::npos) << row;
  EXPECT_NE(row.find("открыта"), std::string::npos) << row;  // the receipt opened the shift
  const std::string journal = evaluate("document.querySelector('#journal').innerText");
  EXPECT_NE(journal.find("before-page"), std::string::npos) << journal;

  const std::size_t tapeBefore = registers_[0]->Tape().size();
  evaluate("document.querySelector('tr[data-register=\"a\"] button.x-report').click(); true");
  ASSERT_TRUE(
      waitFor("document.getElementById('message').textContent.includes('X-отчет напечатан')"))
      << evaluate("document.getElementById('message').textContent");
  const std::string printed = registers_[0]->Tape().substr(tapeBefore);
  EXPECT_NE(printed.find("X-ОТЧЕТ"), std::string::npos) << printed;
  ASSERT_TRUE(waitFor("document.querySelector('#journal').innerText.includes('X-отчет')"));

  if (const char* shot = std::getenv("FELIKS_PAGE_SCREENSHOT")) {
    const json picture = browser.Call("Page.captureScreenshot", {{"format", "png"}}, session);
    ASSERT_TRUE(picture.is_object());
    std::ofstream(shot, std::ios::binary) << Base64Decode(picture["data"]);
  }

  // A receipt whose register stops answering at its closing command: the page lists it among
  // the documents of unknown outcome, with what happened.
  registers_[0]->FaultAtCommand(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                                [](emu::LinkFaults& f) { f.noAnswers = 1 << 30; });
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("lost-at-page")).status, 502);
  ASSERT_TRUE(waitFor("document.querySelector('#pending').innerText.includes('lost-at-page')"));
  const std::string pending =
      evaluate("document.querySelector('tr[data-key=\"lost-at-page\"]').innerText");
  EXPECT_NE(pending.find("00012345"), std::string::npos) << pending;
  EXPECT_NE(pending.find("answer"), std::string::npos) << pending;
  EXPECT_NE(pending.find("Не напечатан"), std::string::npos) << pending;
}

}  // namespace
}  // namespace feliks::service::testing
