// The short form of the soak (bench/soak_bench runs thousands): receipts with random faults and
// host retries; every sale the host was told succeeded is in the fiscal memory once, every sale
// told failed is absent, a 3011 is there at most once, and nothing twice.
#include <gtest/gtest.h>

#include "support/soak.h"

namespace feliks::fiscal::testing {
namespace {

TEST(Soak, RandomFaultsNeverLoseOrDoubleASale) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const SoakReport r = RunSoak({.receipts = 200, .seed = seed});
    for (const std::string& problem : r.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(r.succeeded + r.failed + r.unknown, 200);
    // The faults did hit: some calls failed and were retried.
    EXPECT_GT(r.faultsInjected, 0);
    EXPECT_GT(r.retried, 0);
  }
}

}  // namespace
}  // namespace feliks::fiscal::testing
