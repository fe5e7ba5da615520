/*
 * Opens a TCP connection to the loopback address, writes raw bytes on it, and cuts HTTP answers
 * out of an internal buffer that keeps any bytes read past one answer for the next Read. Read and
 * ClosedWithin share one loop: poll with the time left until a deadline, then recv. RawRequest
 * sends a single request with Connection: close on a fresh connection.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace feliks::service::testing {

using Clock = std::chrono::steady_clock;

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

RawConnection::Answer RawConnection::Read(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  Answer a;
  for (;;) {
    // Nothing is parsed until the blank line that ends the head has arrived.
    const std::size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = buffer_.substr(0, end);
      std::size_t length = 0;
      // Each header starts after a CRLF, so the status line is skipped; for the last header the
      // inner find gives npos and substr takes the rest.
      for (std::size_t p = head.find("\r\n"); p != std::string::npos;
           p = head.find("\r\n", p + 2)) {
        std::string line = head.substr(p + 2, head.find("\r\n", p + 2) - p - 2);
        // Only the name up to the colon is lowercased, so the match ignores case while the value
        // keeps its bytes.
        for (std::size_t i = 0; i < line.size() && line[i] != ':'; ++i) {
          line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        }
        // Offset 15 is the length of "content-length:"; with no such header the length stays 0 and
        // the body is empty.
        if (line.starts_with("content-length:"))
          length = std::strtoul(line.c_str() + 15, nullptr, 10);
      }
      // Example: a head ending at 30 with Content-Length 5 needs 39 buffered bytes.
      if (buffer_.size() >= end + 4 + length) {
        // Offset 9 skips "HTTP/1.1 " so atoi reads the three-digit code.
        a.status = std::atoi(head.c_str() + 9);
        a.head = head;
        a.body = buffer_.substr(end + 4, length);
        // Bytes after this answer stay buffered for a following Read.
        buffer_.erase(0, end + 4 + length);
        return a;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return a;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return a;
    char chunk[65536];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // recv returning 0 means the peer closed; status stays 0.
    if (n <= 0) return a;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    // A close or an error counts as closed; any data received is dropped and the wait goes on.
    if (recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
  }
}

RawConnection::Answer RawRequest(int port, const std::string& head, const std::string& body) {
  RawConnection c(port);
  std::string request = head + "\r\nConnection: close\r\n";
  // POST and PUT always carry Content-Length, 0 when the body is empty.
  if (!body.empty() || head.starts_with("POST") || head.starts_with("PUT")) {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  if (!c.Connected() || !c.Send(request + "\r\n" + body)) return {};
  return c.Read();
}

}  // namespace feliks::service::testing
