/*
 * Runs many sales through a whole driver against the emulated register, arms one random link or
 * power fault for some of them and sometimes retries a failed sale, then compares each sale's
 * reported outcome with how many times the register really closed its receipt. The register's
 * answerer is wrapped so that each successful close command is counted under the sale id read back
 * from the receipt total. FaultInjector rides on the peer's per-message hook: it arms the chosen
 * fault at the chosen frame and lifts it after one exchange or when the call ends. The report
 * counts successes, failures, unknown outcomes and registrations, and lists each sale whose
 * outcome and count disagree.
 */
#include "support/soak.h"

#include <filesystem>
#include <map>
#include <random>

#include "core/result_codes.h"
#include "core/variant.h"
#include "fiscal/driver.h"
#include "support/emulated_register.h"

namespace feliks::fiscal::testing {
namespace {

using device::testing::EmulatedRegister;
using device::testing::PeerFaults;
using device::testing::Reply;

constexpr std::uint8_t kCloseReceipt = 0x4A;
constexpr int kPort = 47;

enum class Fault {
  kBadCheck,
  kLostAnswer,
  kRefusedEnqs,
  kFrameRefused,
  kNoEot,
  kTruncated,
  kSilentAfter,
  kPowerOffLosing,
  kCount
};

struct Outcome {
  bool ok = false;
  int code = 0;
};

// Passes the input, an empty out parameter and int 0. `ok` needs both a zero status and a true
// result. The code is taken from element 0 of the out array only on failure and only when that
// array has two or more elements; otherwise it stays 0.
Outcome Call(TDriver& driver, std::string_view method, Variant in) {
  framework::InvokeResult r =
      driver.CallMethod(method, {std::move(in), Variant(), Variant(std::int32_t{0})});
  Outcome o;
  o.ok = r.status == 0 && r.result.AsBool();
  const Variant& out = r.params[1];
  if (!o.ok && out.IsArray() && out.AsArray().Size() >= 2) o.code = out.AsArray().At(0).ToInt();
  return o;
}

Variant List(std::vector<Variant> values) {
  return Variant(VariantArray::FromList(std::move(values)));
}

// Sale `id`: one item whose price in kopecks is 100000 + id, so the receipt's total names it.
Variant SaleOf(int id, int items) {
  VariantArray table = VariantArray::Make2D(11, items);
  for (int r = 0; r < items; ++r) {
    const bool first = r == 0;
    table.At(0, r) = Variant("Товар " + std::to_string(id) + "." + std::to_string(r));
    table.At(3, r) = Variant(std::int32_t{1});
    table.At(4, r) = Variant(Currency{first ? (100000 + id) * 100 : 0});
    table.At(5, r) = Variant(1.0);
    for (int c : {7, 8, 9}) table.At(c, r) = Variant(Currency{});
  }
  VariantArray payments = VariantArray::Make2D(4, 1);
  payments.At(0, 0) = Variant(std::int32_t{1});
  payments.At(1, 0) = Variant(Currency{(100000 + id) * 100});
  std::vector<Variant> common(14);
  common[0] = Variant(std::int32_t{0});
  common[1] = Variant(true);
  common[3] = Variant(Currency{});
  common[4] = Variant(Currency{});
  return List({Variant(std::move(table)), Variant(std::move(payments)),
               Variant(VariantArray::FromList(std::move(common)))});
}

// Arms one fault for the `frame`-th frame of the next call; it lasts one exchange, except a
// silent or powered-off register, which stays so until the call ends.
class FaultInjector {
 public:
  // The injector takes over the peer's onMessage, so the register it holds must outlive it.
  explicit FaultInjector(EmulatedRegister& reg) : reg_(reg) {
    reg_.Line().onMessage = [this](std::size_t, const device::ByteString&) { OnMessage(); };
  }
  void Arm(Fault fault, int frame) {
    fault_ = fault;
    at_ = frame;
    seen_ = 0;
    // The hook fires only after a message is accepted, so a refusal for the very first frame
    // cannot come from it; the NAKs are queued at once for the call's first ENQ.
    if (fault == Fault::kRefusedEnqs && frame == 1) Refuse();
  }
  void Clear() {
    at_ = 0;
    active_ = false;
    reg_.Line().faults = PeerFaults{};
  }

 private:
  void Refuse() {
    // Queues as many NAKs as kEnqAttempts, one per ENQ the driver sends for that frame.
    reg_.Line().faults.enqReplies.assign(device::kEnqAttempts, Reply::kNak);
    active_ = true;
  }
  void OnMessage() {
    PeerFaults& f = reg_.Line().faults;
    // A one-exchange fault is lifted at the next accepted message. A deaf register never reaches
    // that message, so its fault lasts until Clear.
    if (active_ && !f.deaf) {
      f = PeerFaults{};
      active_ = false;
    }
    ++seen_;
    if (at_ == 0) return;
    // For later frames the refusal is queued one message early, so it meets the ENQ that opens
    // frame `at_`.
    if (fault_ == Fault::kRefusedEnqs && seen_ + 1 == at_) Refuse();
    if (seen_ != at_) return;
    switch (fault_) {
      case Fault::kBadCheck:
        f.badCheck = true;
        break;
      case Fault::kLostAnswer:
        f.answerSilent = true;
        break;
      case Fault::kFrameRefused:
        f.frameReply = Reply::kNak;
        break;
      case Fault::kNoEot:
        f.noEot = true;
        break;
      case Fault::kTruncated:
        f.truncateFrame = true;
        break;
      case Fault::kSilentAfter:
        f.answerSilent = true;
        f.deaf = true;
        break;
      case Fault::kPowerOffLosing:
        // Power loss drops the open receipt and the mode, and the frame itself gets no reply.
        reg_.State().receipt = emu::Receipt{};
        reg_.State().mode = 0;
        f.frameReply = Reply::kSilence;
        f.deaf = true;
        break;
      case Fault::kRefusedEnqs:
      case Fault::kCount:
        return;
    }
    active_ = true;
  }

  EmulatedRegister& reg_;
  Fault fault_ = Fault::kBadCheck;
  int at_ = 0;
  int seen_ = 0;
  bool active_ = false;
};

}  // namespace

SoakReport RunSoak(const SoakOptions& options) {
  SoakReport report;
  EmulatedRegister reg;
  // The fiscal memory as the closing command sees it: sale id -> receipts registered.
  std::map<int, int> closes;
  {
    auto inner = reg.Line().answer;
    reg.Line().answer = [&reg, &closes, inner](const device::ByteString& m) {
      const bool closing = m.size() > 2 && static_cast<std::uint8_t>(m[2]) == kCloseReceipt;
      // The total is read before the model runs the message, while the receipt it closes is still
      // in the state.
      const std::int64_t total = reg.State().receipt.total;
      auto answer = inner(m);
      // Only a close whose answer has a zero byte at index 1 counts as registered.
      if (closing && answer && answer->size() >= 2 && (*answer)[1] == '\0') {
        ++closes[static_cast<int>(total - 100000)];  // kopecks
      }
      return answer;
    };
  }
  FaultInjector faults(reg);
  // The records of unsettled sales go to a folder of this run's own, on the fake clock, so a
  // sale left unsettled here is never taken up by another run.
  struct RecordFolder {
    // A random suffix keeps concurrent runs from sharing a record folder.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("feliks-soak-" + std::to_string(std::random_device{}()));
    RecordFolder() { std::filesystem::create_directories(path); }
    ~RecordFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } records;
  framework::ObjectPtr<TDriver> driver = CreateDriver(reg.Line());
  driver->Log().SetFallbackFolder(records.path.string() + "/");
  // The driver's wall time moves with the fake clock, one second per 1000 ms.
  driver->SetWallClock([&reg] { return 1'797'000'000 + reg.Clock().Now().count() / 1000; });
  driver->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
  if (!Call(*driver, "Enable", {}).ok || !Call(*driver, "OpenDay", {}).ok) {
    report.problems.push_back("the register could not be enabled or the shift opened");
    return report;
  }

  std::mt19937 rng(options.seed);
  auto percent = [&rng](int p) { return static_cast<int>(rng() % 100) < p; };
  const device::Millis start = reg.Clock().Now();
  std::map<int, Outcome> told;
  for (int id = 1; id <= options.receipts; ++id) {
    // A shift stays within the register's 24 hours however long the faults took.
    reg.State().shiftOpenedAt = reg.WithModel([](emu::RegisterModel& m) { return m.Now(); });
    const Variant sale = SaleOf(id, 1 + static_cast<int>(rng() % 3));
    if (percent(options.faultPercent)) {
      // One of the kCount fault kinds, aimed at a frame from 1 to 14 of the call.
      faults.Arm(static_cast<Fault>(rng() % static_cast<unsigned>(Fault::kCount)),
                 1 + static_cast<int>(rng() % 14));
      ++report.faultsInjected;
    }
    Outcome o = Call(*driver, "PrintReceipt", sale);
    // Clearing before the retry keeps a deaf register from this attempt from silencing the retry.
    faults.Clear();
    if (!o.ok && percent(options.retryPercent)) {
      ++report.retried;
      o = Call(*driver, "PrintReceipt", sale);
    }
    told[id] = o;
  }
  report.simulatedMs = (reg.Clock().Now() - start).count();

  for (const auto& [id, o] : told) {
    const auto found = closes.find(id);
    const int n = found == closes.end() ? 0 : found->second;
    report.registered += n;
    std::string problem;
    // Two or more registrations are a problem whatever the driver said. Success needs exactly one.
    // A failure code needs none. The unknown-outcome code is accepted with zero or one.
    if (n > 1) {
      problem = "registered " + std::to_string(n) + " times";
    } else if (o.ok) {
      ++report.succeeded;
      if (n != 1) problem = "reported success, not registered";
    } else if (o.code == rc::kReceiptOutcomeUnknown) {
      ++report.unknown;
    } else {
      ++report.failed;
      if (n != 0) problem = "reported failed (" + std::to_string(o.code) + "), registered";
    }
    if (!problem.empty()) report.problems.push_back("sale " + std::to_string(id) + ": " + problem);
  }
  return report;
}

}  // namespace feliks::fiscal::testing
