#include "service/http_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>
#include <unordered_map>

namespace feliks::service::http {
namespace {

using Clock = std::chrono::steady_clock;

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

const std::string* Find(const std::vector<std::pair<std::string, std::string>>& list,
                        std::string_view name, bool caseless) {
  for (const auto& [key, value] : list) {
    if (caseless ? SameName(key, name) : key == name) return &value;
  }
  return nullptr;
}

// Threads for the handlers that may wait: as many as requests wait at once (each connection has
// at most one), started when none is idle and kept for the next.
class HandlerThreads {
 public:
  ~HandlerThreads() { Drain(); }
  HandlerThreads() = default;
  HandlerThreads(const HandlerThreads&) = delete;
  HandlerThreads& operator=(const HandlerThreads&) = delete;

  // Runs `task` on a handler thread; false once Drain() has begun.
  bool Run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    ++pending_;
    // A task never waits behind another: every queued task has an idle thread to take it.
    if (tasks_.size() > idle_) {
      threads_.emplace_back([this] { Loop(); });
    } else {
      wake_.notify_one();
    }
    return true;
  }

  // Takes no more tasks, waits until every task has run, then ends the threads.
  void Drain() {
    {
      std::unique_lock lock(mutex_);
      closed_ = true;
      done_.wait(lock, [this] { return pending_ == 0; });
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t pending_ = 0;
  bool closed_ = false;
  bool ending_ = false;
};

// The deadlines of the connections: a connection whose headers or body are late is shut down
// under the polling thread, which then sees it end and closes it.
class Deadlines {
 public:
  enum class Phase { kHeaders, kBody, kBusy };

  Deadlines(int headerMs, int bodyMs) : headerMs_(headerMs), bodyMs_(bodyMs) {}

  // Before Start().
  void SetListener(Server::Refusal listener) { listener_ = std::move(listener); }

  void Opened(MHD_Connection* c, int fd) {
    std::lock_guard lock(mutex_);
    connections_[c] = {fd, Phase::kHeaders, Clock::now(), false};
  }
  // Called before the library closes the socket, so a socket number is never cut once reused.
  void Closed(MHD_Connection* c) {
    std::lock_guard lock(mutex_);
    connections_.erase(c);
  }
  void Enter(MHD_Connection* c, Phase phase) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(c);
    if (it == connections_.end()) return;
    // Back to waiting for headers: a request on this connection has been answered.
    const bool served = it->second.served || phase == Phase::kHeaders;
    it->second = {it->second.fd, phase, Clock::now(), served};
  }

  void Start() {
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
  }
  void End() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Entry {
    int fd;
    Phase phase;
    Clock::time_point since;
    bool served;  // a request on it has been answered: waiting for headers is then idleness
  };

  void Loop() {
    const auto tick =
        std::chrono::milliseconds(std::clamp(std::min(headerMs_, bodyMs_) / 4, 10, 250));
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, tick);
      const auto now = Clock::now();
      std::vector<std::pair<std::string, std::string>> cut;
      for (auto& [connection, e] : connections_) {
        if (e.phase == Phase::kBusy) continue;
        const bool headers = e.phase == Phase::kHeaders;
        const auto limit = std::chrono::milliseconds(headers ? headerMs_ : bodyMs_);
        if (now - e.since < limit) continue;
        shutdown(e.fd, SHUT_RDWR);
        e.phase = Phase::kBusy;  // cut once; the polling thread closes it
        if (!listener_) continue;
        if (headers && e.served) {
          cut.emplace_back("idle", "a kept-alive connection idle for " + std::to_string(headerMs_) +
                                       " ms was closed");
        } else {
          cut.emplace_back("slow", std::string("a slow client was dropped: its request's ") +
                                       (headers ? "headers" : "body") + " did not arrive within " +
                                       std::to_string(limit.count()) + " ms");
        }
      }
      if (cut.empty()) continue;
      lock.unlock();
      for (const auto& [kind, text] : cut) listener_(kind, text);
      lock.lock();
    }
  }

  const int headerMs_;
  const int bodyMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::unordered_map<MHD_Connection*, Entry> connections_;
  Server::Refusal listener_;
  std::thread thread_;
};

struct RouteEntry {
  std::string method;
  std::regex pattern;
  Server::Handler handler;
  Server::Run run;
};

// One request on its way through the access handler.
struct Exchange {
  Request request;
  Response response;
  const RouteEntry* route = nullptr;
  std::size_t received = 0;  // body bytes seen, kept or thrown away
  bool answered = false;     // `response` is the answer; the body is no longer kept
  bool queued = false;
  bool dispatched = false;
  std::atomic<bool> finished{false};
};

enum MHD_Result CollectPair(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
  auto* list = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  list->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

}  // namespace

bool Request::HasHeader(std::string_view name) const {
  return Find(headers, name, true);
}
std::string Request::Header(std::string_view name) const {
  const std::string* v = Find(headers, name, true);
  return v ? *v : std::string();
}
bool Request::HasParam(std::string_view name) const {
  return Find(params, name, false);
}
std::string Request::Param(std::string_view name) const {
  const std::string* v = Find(params, name, false);
  return v ? *v : std::string();
}

void Response::SetHeader(std::string name, std::string value) {
  for (auto& [key, v] : headers) {
    if (SameName(key, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

void Response::SetContent(std::string content, std::string contentType) {
  body = std::move(content);
  SetHeader("Content-Type", std::move(contentType));
}

struct Server::Impl {
  explicit Impl(ServerLimits l) : limits(l), deadlines(l.headerTimeoutMs, l.bodyTimeoutMs) {}

  ~Impl() {
    if (listenFd >= 0) close(listenFd);
  }

  ServerLimits limits;
  Gate gate;
  ErrorWriter errorWriter;
  Finisher finisher;
  Refusal refusal;
  std::vector<RouteEntry> routes;
  int listenFd = -1;
  int port = 0;
  Deadlines deadlines;
  HandlerThreads handlers;
  std::atomic<bool> stopping{false};
  std::mutex stopMutex;
  std::condition_variable stopWake;
  bool stopRequested = false;

  void Error(int status, const std::string& detail, Response& res) const {
    res = Response{};
    res.status = status;
    if (errorWriter) {
      errorWriter(status, detail, res);
    } else {
      res.SetContent(detail, "text/plain; charset=utf-8");
    }
  }

  void Refused413(const Request& req) const {
    if (refusal) {
      refusal("413", "refused a body over the limit of " + std::to_string(limits.bodyLimit) +
                         " bytes (413): " + req.method + " " + req.path);
    }
  }

  static bool ExpectsBody(const Request& req) {
    if (req.HasHeader("Transfer-Encoding")) return true;
    const std::string length = req.Header("Content-Length");
    return !length.empty() && length != "0";
  }

  enum MHD_Result Queue(MHD_Connection* connection, Exchange& ex) {
    if (finisher) finisher(ex.request, ex.response);
    ex.queued = true;
    MHD_Response* r = MHD_create_response_from_buffer(
        ex.response.body.size(), ex.response.body.data(), MHD_RESPMEM_MUST_COPY);
    if (r == nullptr) return MHD_NO;
    for (const auto& [name, value] : ex.response.headers) {
      MHD_add_response_header(r, name.c_str(), value.c_str());
    }
    const enum MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(ex.response.status), r);
    MHD_destroy_response(r);
    return queued;
  }

  void RunHandler(Exchange& ex) {
    try {
      ex.route->handler(ex.request, ex.response);
    } catch (const std::exception& e) {
      Error(500, e.what(), ex.response);
    } catch (...) {
      Error(500, "internal error", ex.response);
    }
  }

  // The headers are in: look at the request before reading its body.
  enum MHD_Result Begin(MHD_Connection* connection, const char* url, const char* method,
                        void** context) {
    auto ex = std::make_unique<Exchange>();
    ex->request.method = method;
    ex->request.path = url;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectPair, &ex->request.headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectPair, &ex->request.params);
    deadlines.Enter(connection, Deadlines::Phase::kBody);
    Exchange& e = *ex;
    *context = ex.release();

    bool tooLarge = false;
    if (const std::string length = e.request.Header("Content-Length"); !length.empty()) {
      errno = 0;
      char* end = nullptr;
      const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
      tooLarge = errno == ERANGE || n > limits.bodyLimit;
    }
    if (stopping) {
      Error(503, "the service is stopping", e.response);
      e.answered = true;
    } else if (gate && gate(e.request, e.response)) {
      e.answered = true;
    } else if (tooLarge) {
      Error(413, "the request body is over the size limit", e.response);
      e.answered = true;
      Refused413(e.request);
    } else {
      std::string allowed;  // the methods of the path's routes, when none is the request's
      for (const RouteEntry& route : routes) {
        std::smatch m;
        if (!std::regex_match(e.request.path, m, route.pattern)) continue;
        const bool head = e.request.method == "HEAD" && route.method == "GET";
        if (head || route.method == e.request.method) {
          e.route = &route;
          for (const auto& group : m) e.request.matches.push_back(group.str());
          break;
        }
        allowed += (allowed.empty() ? "" : ", ") + route.method;
        if (route.method == "GET") allowed += ", HEAD";
      }
      if (e.route == nullptr && !allowed.empty()) {
        Error(405,
              e.request.method + " is not a method of " + e.request.path + " (" + allowed + ")",
              e.response);
        e.response.SetHeader("Allow", allowed);
        e.answered = true;
      } else if (e.route == nullptr) {
        Error(404, "no such resource", e.response);
        e.answered = true;
      }
    }
    // A refusal with a body waits for the body (read and dropped) so that the client reads the
    // answer instead of a reset; one that declares a body over the limit is answered at once.
    if (e.answered && (tooLarge || !ExpectsBody(e.request))) return Queue(connection, e);
    return MHD_YES;
  }

  enum MHD_Result Access(MHD_Connection* connection, const char* url, const char* method,
                         const char* uploadData, size_t* uploadSize, void** context) {
    if (*context == nullptr) return Begin(connection, url, method, context);
    Exchange& e = *static_cast<Exchange*>(*context);
    if (*uploadSize > 0) {
      const std::size_t n = *uploadSize;
      *uploadSize = 0;
      if (e.queued) return MHD_YES;
      e.received += n;
      if (e.received > limits.bodyLimit && !e.answered) {
        // The library cannot answer before the body ends; the rest is read and dropped, within
        // the body's deadline, so that the client reads the refusal rather than a reset.
        Error(413, "the request body is over the size limit", e.response);
        e.answered = true;
        e.request.body = std::string();
        Refused413(e.request);
      }
      if (!e.answered) e.request.body.append(uploadData, n);
      return MHD_YES;
    }
    // The whole request is in (or the handler thread has answered it).
    if (e.queued) return MHD_YES;
    if (e.answered || e.finished) return Queue(connection, e);
    if (e.dispatched) return MHD_YES;
    deadlines.Enter(connection, Deadlines::Phase::kBusy);
    if (e.route->run == Run::kInline) {
      RunHandler(e);
      return Queue(connection, e);
    }
    e.dispatched = true;
    MHD_suspend_connection(connection);
    const bool running = handlers.Run([this, connection, &e] {
      RunHandler(e);
      e.finished = true;
      MHD_resume_connection(connection);
    });
    if (!running) {  // the server is stopping
      Error(503, "the service is stopping", e.response);
      e.finished = true;
      MHD_resume_connection(connection);
    }
    return MHD_YES;
  }

  static enum MHD_Result AccessThunk(void* cls, MHD_Connection* connection, const char* url,
                                     const char* method, const char*, const char* uploadData,
                                     size_t* uploadSize, void** context) {
    // Nothing may unwind into the library: a failure here ends the connection.
    try {
      return static_cast<Impl*>(cls)->Access(connection, url, method, uploadData, uploadSize,
                                             context);
    } catch (...) {
      return MHD_NO;
    }
  }

  static void CompletedThunk(void* cls, MHD_Connection* connection, void** context,
                             enum MHD_RequestTerminationCode) {
    std::unique_ptr<Exchange> ex(static_cast<Exchange*>(*context));
    *context = nullptr;
    static_cast<Impl*>(cls)->deadlines.Enter(connection, Deadlines::Phase::kHeaders);
  }

  static void ConnectionThunk(void* cls, MHD_Connection* connection, void**,
                              enum MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      self->deadlines.Closed(connection);
      return;
    }
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    // Answers go out as soon as they are written, also on a kept-alive connection.
    const int on = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    self->deadlines.Opened(connection, info->connect_fd);
  }
};

Server::Server(ServerLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

Server::~Server() = default;

void Server::SetGate(Gate gate) {
  impl_->gate = std::move(gate);
}
void Server::SetErrorWriter(ErrorWriter writer) {
  impl_->errorWriter = std::move(writer);
}
void Server::SetFinisher(Finisher finisher) {
  impl_->finisher = std::move(finisher);
}

void Server::SetRefusalListener(Refusal listener) {
  impl_->refusal = listener;
  impl_->deadlines.SetListener(std::move(listener));
}

void Server::Route(std::string method, const std::string& pattern, Handler handler, Run run) {
  impl_->routes.push_back({std::move(method), std::regex(pattern), std::move(handler), run});
}

bool Server::Bind(const std::string& address, int port, std::string& error) {
  const std::string where = address + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    error = "cannot listen on " + where + ": " + gai_strerror(rc);
    return false;
  }
  std::string reason = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      reason = std::strerror(errno);
      continue;
    }
    // SO_REUSEADDR only lets a restarted service bind past connections in TIME_WAIT; without
    // SO_REUSEPORT a second process cannot listen on the same port.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
      impl_->listenFd = fd;
      break;
    }
    reason = errno == EADDRINUSE ? "the port is in use (another program, perhaps another feliks "
                                   "serve, holds it)"
                                 : std::strerror(errno);
    close(fd);
  }
  freeaddrinfo(found);
  if (impl_->listenFd < 0) {
    error = "cannot listen on " + where + ": " + reason;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&bound), &size);
  impl_->port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  return true;
}

int Server::Port() const {
  return impl_->port;
}

bool Server::Serve(std::string& error) {
  Impl& s = *impl_;
  if (s.listenFd < 0) {
    error = "not bound";
    return false;
  }
  {
    std::lock_guard lock(s.stopMutex);
    if (s.stopRequested) return true;
  }
  // The library's own idle time-out backs up the deadlines while an answer is being written.
  const unsigned idleSeconds = static_cast<unsigned>(
      (std::max(s.limits.headerTimeoutMs, s.limits.bodyTimeoutMs) + 999) / 1000);
  s.deadlines.Start();
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, &Impl::AccessThunk, &s, MHD_OPTION_LISTEN_SOCKET, s.listenFd,
      MHD_OPTION_CONNECTION_LIMIT, s.limits.connectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      s.limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::CompletedThunk, &s, MHD_OPTION_NOTIFY_CONNECTION,
      &Impl::ConnectionThunk, &s, MHD_OPTION_END);
  if (daemon == nullptr) {
    s.deadlines.End();
    error = "the HTTP server did not start";
    return false;
  }
  s.listenFd = -1;  // the daemon owns it now
  {
    std::unique_lock lock(s.stopMutex);
    s.stopWake.wait(lock, [&s] { return s.stopRequested; });
  }
  // No new connections; requests on open ones are refused; those in flight are answered.
  s.stopping = true;
  const MHD_socket listening = MHD_quiesce_daemon(daemon);
  s.handlers.Drain();
  MHD_stop_daemon(daemon);
  if (listening != MHD_INVALID_SOCKET) close(listening);
  s.deadlines.End();
  return true;
}

void Server::Stop() {
  {
    std::lock_guard lock(impl_->stopMutex);
    impl_->stopRequested = true;
  }
  impl_->stopWake.notify_all();
}

}  // namespace feliks::service::http
