// Many fiscal receipts through the whole driver against the emulated register, with random link
// and register faults, and a host that retries some failed sales with the same InData. The
// register's fiscal memory is watched at the closing command itself, so the run can tell, for
// every sale, how often it was registered against what the host was told.
//
//   SoakReport r = RunSoak({.receipts = 5000, .seed = 7});
//   r.Sound()  // every success registered once, every failure absent or 3011, none twice
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace feliks::fiscal::testing {

struct SoakOptions {
  int receipts = 300;
  std::uint32_t seed = 1;
  int faultPercent = 25;  // receipts with a fault somewhere in one of their calls
  int retryPercent = 60;  // failed sales the host tries again, once, with the same InData
};

struct SoakReport {
  int succeeded = 0;  // the host was told success (first try or retry)
  int failed = 0;     // told failure on the last try, not 3011
  int unknown = 0;    // told 3011 on the last try
  int retried = 0;    // sales tried a second time
  int faultsInjected = 0;
  int registered = 0;  // closes the register accepted
  std::int64_t simulatedMs = 0;
  std::vector<std::string> problems;  // one line per sale whose record is not sound
  bool Sound() const { return problems.empty(); }
};

SoakReport RunSoak(const SoakOptions& options);

}  // namespace feliks::fiscal::testing
