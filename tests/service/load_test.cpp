// Several clients at once on two registers: every request answered once, none lost, each
// register's documents in the order their requests arrived.
#include <future>
#include <set>

#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

class Load : public ServiceTest {};

TEST_F(Load, ClientsOnTwoRegistersAreAnsweredOnceEachInOrder) {
  // Each client waits for one answer before sending its next request, so at most three requests
  // are in flight per register, well under the queue limit of 64.
  StartService(2, [](ServiceConfig& c) { c.queueLimit = 64; });
  if (IsSkipped()) return;
  constexpr int kClientsPerRegister = 3;
  constexpr int kReceiptsPerClient = 6;
  struct Outcome {
    std::string registerId;
    std::vector<int> receipts;  // in the order the client sent its requests
    int failures = 0;
  };
  std::vector<std::future<Outcome>> clients;
  for (const char* id : {"a", "b"}) {
    for (int c = 0; c < kClientsPerRegister; ++c) {
      // std::launch::async gives every client a thread of its own and its own HTTP client, so the
      // six clients' requests really overlap on the two registers.
      clients.push_back(std::async(std::launch::async, [this, id, c] {
        Outcome o{id, {}, 0};
        auto client = MakeClient(service_->Port());
        for (int i = 0; i < kReceiptsPerClient; ++i) {
          // A key such as "b-1-4" is unique per register, client and index, so every first request
          // is a new document.
          const std::string key =
              std::string(id) + "-" + std::to_string(c) + "-" + std::to_string(i);
          const std::string body = Sale(key).dump();
          auto res = client->Post((std::string("/api/registers/") + id + "/receipts").c_str(), body,
                                  "application/json");
          if (!res || res->status != 200) {
            ++o.failures;
            continue;
          }
          o.receipts.push_back(json::parse(res->body)["result"]["receipt"].get<int>());
          // Every other client repeats each request: the repeat answers the same receipt.
          if (c % 2 == 1) {
            // With three clients per register only client 1 repeats, re-sending the same body and
            // so the same key.
            auto again = client->Post((std::string("/api/registers/") + id + "/receipts").c_str(),
                                      body, "application/json");
            if (!again || again->status != 200 ||
                json::parse(again->body)["result"]["receipt"].get<int>() != o.receipts.back()) {
              ++o.failures;
            }
          }
        }
        return o;
      }));
    }
  }
  // Receipt numbers seen per register across all clients; insert's second is false on a number
  // seen before.
  std::map<std::string, std::set<int>> seen;
  for (auto& f : clients) {
    const Outcome o = f.get();
    EXPECT_EQ(o.failures, 0) << o.registerId;
    EXPECT_EQ(o.receipts.size(), static_cast<std::size_t>(kReceiptsPerClient));
    // One client's requests are sequential, so if documents are handled in arrival order each of
    // its receipts is numbered above its previous one.
    EXPECT_TRUE(std::is_sorted(o.receipts.begin(), o.receipts.end())) << o.registerId;
    for (int n : o.receipts)
      EXPECT_TRUE(seen[o.registerId].insert(n).second) << "receipt " << n << " twice";
  }
  // 3 clients × 6 receipts = 18 documents per register; repeats add none.
  constexpr int kTotal = kClientsPerRegister * kReceiptsPerClient;
  for (std::size_t r = 0; r < 2; ++r) {
    const std::string id(1, static_cast<char>('a' + r));
    // The register itself counts 18 receipts, so no repeat printed again.
    EXPECT_EQ(registers_[r]->Receipts(), kTotal);
    ASSERT_EQ(seen[id].size(), static_cast<std::size_t>(kTotal));
    // 18 distinct numbers from 1 to 18 means the numbering has no gap.
    EXPECT_EQ(*seen[id].begin(), 1);
    EXPECT_EQ(*seen[id].rbegin(), kTotal);
  }
  // One journal entry per document: 2 registers × 18 = 36, with no entry for a repeat.
  EXPECT_EQ(Get("/api/journal").body["entries"].size(), static_cast<std::size_t>(2 * kTotal));
}

}  // namespace
}  // namespace feliks::service::testing
