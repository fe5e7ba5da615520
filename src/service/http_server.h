// The HTTP server under the print service (GNU libmicrohttpd): one polling thread reads every
// connection, so a slow or idle client holds a socket and a little memory, never a thread. A
// request's headers and its body must each arrive within a deadline, a body is held to a limit
// while it is read (whatever its framing), connections are bounded in number, and a route that
// waits for a register runs on a handler thread while its connection is suspended.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace feliks::service::http {

struct Request {
  std::string method;
  std::string path;  // decoded, without the query
  std::string body;
  std::vector<std::string> matches;  // [0] the path, then the route pattern's groups
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;  // the query's arguments, decoded

  bool HasHeader(std::string_view name) const;  // names compared case-insensitively
  std::string Header(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  std::string Param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  void SetHeader(std::string name, std::string value);
  void SetContent(std::string content, std::string contentType);
};

struct ServerLimits {
  std::size_t bodyLimit = 256 * 1024;
  unsigned connectionLimit = 512;
  unsigned connectionsPerAddress = 0;  // 0: only the total limit
  int headerTimeoutMs = 10000;  // from the connection (or the previous answer) to the last header
  int bodyTimeoutMs = 10000;    // from the last header to the body's last byte
};

class Server {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  // Sees a request when its headers are in, before its body is read. Answering it (true) refuses
  // it: the body is then read no further than the limit and thrown away.
  using Gate = std::function<bool(const Request&, Response&)>;
  // Writes an answer of the server's own: 404 (no route), 405 (a route of the path, but not of
  // the method; the server adds "Allow"), 413 (body over the limit), 500 (a handler threw), 503
  // (stopping).
  using ErrorWriter = std::function<void(int status, const std::string& detail, Response&)>;
  // Sees every answer before it leaves (headers every answer carries).
  using Finisher = std::function<void(const Request&, Response&)>;
  // Hears of what the server refuses or cuts by itself, as a class and a line: "413" (a body
  // over the limit), "slow" (a client that did not send its request in time, cut), "idle" (a
  // kept-alive connection closed after its time without a request).
  using Refusal = std::function<void(const std::string& kind, const std::string& text)>;
  // Where a route's handler runs: on the polling thread (answers from memory only) or on a
  // handler thread (anything that may wait).
  enum class Run { kInline, kHandlerThread };

  explicit Server(ServerLimits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void SetGate(Gate gate);
  void SetErrorWriter(ErrorWriter writer);
  void SetFinisher(Finisher finisher);
  // Before Serve().
  void SetRefusalListener(Refusal listener);
  // `pattern` is a regular expression matched against the whole path.
  void Route(std::string method, const std::string& pattern, Handler handler,
             Run run = Run::kHandlerThread);

  // Binds `address` (a name or a numeric address) exclusively: another process listening on the
  // same port makes this fail. Port 0 picks a free port. False with a reason.
  bool Bind(const std::string& address, int port, std::string& error);
  int Port() const;
  // Serves until Stop(); answers in-flight requests before it returns. False when serving could
  // not start.
  bool Serve(std::string& error);
  // Safe from any thread, also before Serve().
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace feliks::service::http
