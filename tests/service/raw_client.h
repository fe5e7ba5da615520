// A client that writes HTTP by hand on a TCP socket to 127.0.0.1: for the requests a library
// client will not send (a foreign Host, chunked or slow bodies, half a request).
#pragma once

#include <chrono>
#include <string>

namespace feliks::service::testing {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // Reads one answer (status line, headers, a Content-Length body); status 0 when the
  // connection ended or nothing came within `wait`.
  struct Answer {
    int status = 0;
    std::string head;
    std::string body;
  };
  Answer Read(std::chrono::milliseconds wait = std::chrono::seconds(10));
  // Whether the server ends the connection within `wait` (reading and dropping what it sends).
  bool ClosedWithin(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  std::string buffer_;
};

// One request on a fresh connection: `head` is the request line and headers without the blank
// line; Content-Length is added for `body`.
RawConnection::Answer RawRequest(int port, const std::string& head, const std::string& body = {});

}  // namespace feliks::service::testing
