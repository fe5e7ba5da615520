// How `feliks serve` answers a status request while other clients misbehave: the latency of
// GET /api/registers/{id}/status on a new connection each time and on one kept-alive
// connection, first alone, then while slow clients hold connections open (each sends a byte of
// its headers every second), and how many of a burst of simultaneous connections are answered.
// On 127.0.0.1 against an emulated register. Reports figures only.
//
//   service_clients_bench [slow connections (200)] [requests per figure (300)] [burst (100)]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "feliks/emulator_link.h"
#include "service/service.h"

namespace {

using namespace feliks;
using Clock = std::chrono::steady_clock;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Sends one status request and reads its answer (headers and a Content-Length body). The
// client writes each request in one piece; Nagle on its side would not delay it.
bool StatusOn(int fd, int port) {
  const std::string request =
      "GET /api/registers/a/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return false;
  std::string got;
  char buffer[8192];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const std::size_t at = got.find("Content-Length: ");
    const std::size_t length =
        at == std::string::npos ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10);
    if (got.size() >= end + 4 + length) return got.compare(9, 3, "200") == 0;
  }
}

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  int failed = 0;
};

Figures Measure(int port, int count, bool keepAlive) {
  std::vector<double> ms;
  Figures f;
  int kept = keepAlive ? Connect(port) : -1;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    const int fd = keepAlive ? kept : Connect(port);
    const bool ok = fd >= 0 && StatusOn(fd, port);
    if (!keepAlive && fd >= 0) close(fd);
    if (!ok) {
      ++f.failed;
      if (keepAlive) {
        if (kept >= 0) close(kept);
        kept = Connect(port);
      }
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  if (kept >= 0) close(kept);
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.p50 = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  f.max = ms.back();
  return f;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-46s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  failed %d\n", what, f.p50, f.p99,
              f.max, f.failed);
}

}  // namespace

int main(int argc, char** argv) {
  const int slowCount = argc > 1 ? std::atoi(argv[1]) : 200;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 300;
  const int burstSize = argc > 3 ? std::atoi(argv[3]) : 100;
  emu::Emulator reg;
  std::string error;
  if (!reg.Start(&error)) {
    std::cerr << "no pseudo-terminal: " << error << "\n";
    return 1;
  }
  host::MapComPort(63, reg.SlavePath());
  std::random_device random;
  const auto folder =
      std::filesystem::temp_directory_path() / ("feliks-clients-bench-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  service::ServiceConfig config;
  config.port = 0;
  config.journal = (folder / "journal.db").string();
  config.headerTimeoutMs = 60000;  // the slow clients stay for the whole measurement
  service::RegisterConfig r;
  r.id = "a";
  r.port = 63;
  config.registers.push_back(r);
  service::FiscalService service(config);
  if (!service.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::thread serving([&service] { service.Serve(); });
  const int port = service.Port();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  Print("status, a new connection each", Measure(port, requests, false));
  Print("status, one kept-alive connection", Measure(port, requests, true));

  // Slow clients: each connection sends its request line and then a header a byte a second.
  std::vector<int> slow;
  for (int i = 0; i < slowCount; ++i) {
    const int fd = Connect(port);
    if (fd < 0) break;
    const std::string start = "GET /api/registers HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    while (dripping) {
      for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  std::printf("slow connections open: %zu\n", slow.size());
  Print("status, new connections, slow clients open", Measure(port, requests, false));
  Print("status, kept-alive, slow clients open", Measure(port, requests, true));

  // A burst: every connection opened at once, then each asks for the status.
  std::vector<std::future<bool>> burst;
  const auto burstStart = Clock::now();
  for (int i = 0; i < burstSize; ++i) {
    burst.push_back(std::async(std::launch::async, [port] {
      const int fd = Connect(port);
      const bool ok = fd >= 0 && StatusOn(fd, port);
      if (fd >= 0) close(fd);
      return ok;
    }));
  }
  int answered = 0;
  for (auto& b : burst) answered += b.get();
  std::printf("burst of %d connections (slow clients open): %d answered in %.1f ms\n", burstSize,
              answered,
              std::chrono::duration<double, std::milli>(Clock::now() - burstStart).count());

  dripping = false;
  drip.join();
  for (int fd : slow) close(fd);
  service.Stop();
  serving.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
