// The long soak: thousands of fiscal receipts through the whole driver against the emulated
// register (scripted line, fake clock), random link faults and power losses, a host that
// retries some failed sales. Prints what the host was told against what the fiscal memory
// holds; exits 1 when a sale is missing or doubled. Run under the asan preset's build of the
// tests for the leak check, or here for the figures.
//
//   soak_bench [receipts=5000] [seed=1] [fault percent=25]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/soak.h"

int main(int argc, char** argv) {
  feliks::fiscal::testing::SoakOptions options;
  options.receipts = argc > 1 ? std::atoi(argv[1]) : 5000;
  options.seed = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
  if (argc > 3) options.faultPercent = std::atoi(argv[3]);
  const auto start = std::chrono::steady_clock::now();
  const feliks::fiscal::testing::SoakReport r = feliks::fiscal::testing::RunSoak(options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("receipts %d, seed %u, faults injected %d, retried %d\n", options.receipts,
              options.seed, r.faultsInjected, r.retried);
  std::printf("told success %d, failed %d, 3011 %d; registered %d\n", r.succeeded, r.failed,
              r.unknown, r.registered);
  std::printf("simulated line time %.1f h, real time %.2f s\n", r.simulatedMs / 3.6e6, seconds);
  for (const std::string& p : r.problems) std::printf("PROBLEM %s\n", p.c_str());
  std::printf("%s\n", r.Sound() ? "sound: every success once, no failure registered, none twice"
                                : "NOT SOUND");
  return r.Sound() ? 0 : 1;
}
