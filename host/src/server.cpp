#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "constants.h"
#include "platform.h"

// The server below takes over the library's connection handling (the
// accept hand-off, the per-connection loop, the request reader), which
// changes between the library's versions; both builds compile against one
// pinned header (scripts/fetch-httplib), and another one is refused here.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "the file server is written for cpp-httplib 0.11.4: run scripts/fetch-httplib");

namespace vl {

namespace {

// The library's accept loop hands every connection to a task queue; this
// one runs it at once on the accepting thread, where the server below only
// files the connection for its own workers.
class Inline final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// A connection's bytes. The stream lives as long as the connection, so what
// was read ahead (the next request of a pipelining client) waits in the
// buffer for that request instead of being dropped with it.
//
// Each request must arrive whole (its head and any body) within
// kConnectionIdleTimeout of the wait for it: a client that sends a byte now
// and then holds a worker no longer than a silent one. With a page prefix,
// each request must begin with one of the prefixes (the method and the
// per-start secret path), checked as its first bytes arrive: a stranger is
// closed at its first wrong byte, and one that has not yet proven itself
// gives its worker up to a waiting connection after kStrangerGrace.
class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  // prefixes: what every request begins with (none: anything goes).
  // waiting: how many connections wait for a worker.
  ConnectionStream(socket_t sock, std::span<const std::string> prefixes,
                   const std::atomic<size_t>& waiting)
      : sock_(sock), prefixes_(prefixes), waiting_(waiting) {
    for (const auto& p : prefixes_) longest_ = std::max(longest_, p.size());
  }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    // A head longer than its budget fails to read, and so is refused.
    if (budget_ == 0 || refused_) return -1;
    if (off_ == len_ && !fill()) return -1;
    const size_t n = std::min({size, len_ - off_, budget_});
    if (!checkPrefix(std::string_view(buf_.data() + off_, n))) {
      refused_ = stranger_ = true;
      return -1;
    }
    std::memcpy(ptr, buf_.data() + off_, n);
    off_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    return httplib::detail::send_socket(sock_, ptr, size, 0);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return sock_; }

  // Waits for the first byte of a next request; false when the client
  // closed the connection, stayed silent or was not the page. Starts the
  // request's budget and its time.
  bool nextRequest() {
    budget_ = kMaxRequestHeadBytes;
    began_ = Clock::now();
    deadline_ = began_ + kConnectionIdleTimeout;
    seen_.clear();
    proven_ = prefixes_.empty();
    return off_ < len_ || fill();
  }

  // Reads and drops n bytes of a body; false when the connection ends first.
  bool skip(size_t n) {
    while (n > 0) {
      if (off_ == len_ && !fill()) return false;
      const size_t k = std::min(n, len_ - off_);
      off_ += k;
      n -= k;
    }
    return true;
  }

  // The connection sent something other than the page's requests, or left
  // one unfinished when its time or its turn ran out.
  bool stranger() const { return stranger_; }

 private:
  bool fill() {
    for (;;) {
      const auto now = Clock::now();
      const bool late = now >= deadline_;
      const bool yields = !proven_ && waiting_ > 0 && now - began_ >= kStrangerGrace;
      if (late || yields) {
        if (!seen_.empty() && !proven_) stranger_ = true;
        return false;
      }
      const auto slice = std::min<Clock::duration>(deadline_ - now, kReadSlice);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(slice).count();
      const ssize_t ready = httplib::detail::select_read(sock_, us / 1000000, us % 1000000);
      if (ready < 0) return false;
      if (ready == 0) continue;
      const ssize_t n = httplib::detail::read_socket(sock_, buf_.data(), buf_.size(), 0);
      if (n <= 0) return false;
      off_ = 0;
      len_ = static_cast<size_t>(n);
      return true;
    }
  }

  // Follows the request's first bytes against the prefixes; false as soon
  // as they match none.
  bool checkPrefix(std::string_view bytes) {
    if (proven_) return true;
    seen_.append(bytes.substr(0, longest_ - std::min(longest_, seen_.size())));
    bool possible = false;
    for (const auto& p : prefixes_) {
      const size_t k = std::min(p.size(), seen_.size());
      if (std::string_view(seen_).substr(0, k) != std::string_view(p).substr(0, k)) continue;
      possible = true;
      if (seen_.size() >= p.size()) proven_ = true;
    }
    return possible;
  }

  socket_t sock_;
  std::span<const std::string> prefixes_;
  const std::atomic<size_t>& waiting_;
  size_t longest_ = 0;
  std::array<char, 4096> buf_{};
  size_t off_ = 0;
  size_t len_ = 0;
  size_t budget_ = 0;
  Clock::time_point began_{};
  Clock::time_point deadline_{};
  std::string seen_;  // the request's first bytes, up to the longest prefix
  bool proven_ = false;
  bool refused_ = false;
  bool stranger_ = false;
};

// What follows a request's head on the wire, and so what must happen before
// the connection can carry the next request.
struct Body {
  enum Kind { None, Skip, Close } kind = None;
  size_t bytes = 0;
};

Body requestBody(const httplib::Request& req) {
  // A chunked (or otherwise encoded) body has no length to skip by.
  if (req.has_header("Transfer-Encoding")) return {Body::Close};
  if (!req.has_header("Content-Length")) return {};
  if (req.get_header_value_count("Content-Length") != 1) return {Body::Close};
  const std::string text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 19) return {Body::Close};
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {Body::Close};
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  if (n == 0) return {};
  if (n > kMaxSkippedBodyBytes) return {Body::Close};
  return {Body::Skip, n};
}

// The library listens with a backlog of 5. A web view opens several
// connections at once and the accepting thread may be slow to run on a busy
// machine; a connection beyond the backlog loses its handshake and waits a
// second or more for the retry. Listening again on the bound socket raises
// the backlog where the system allows it.
//
// Connections are served by at most kServerThreads workers of the server's
// own, with a bounded waiting line in front of them (see the constants).
class LoopbackServer final : public httplib::Server {
 public:
  // prefixes: see ConnectionStream.
  explicit LoopbackServer(std::vector<std::string> prefixes) : prefixes_(std::move(prefixes)) {
    new_task_queue = [] { return new Inline; };
  }
  ~LoopbackServer() override { stopWorkers(); }

  void raiseBacklog() {
    raiseListenBacklog(static_cast<std::uintptr_t>(svr_sock_), kListenBacklog);
  }

  // Ends the workers once the accept loop has returned: each finishes its
  // connection (a silent one within the idle time-out); waiting ones close.
  void stopWorkers() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& w : workers) w.join();
    std::lock_guard lock(mutex_);
    for (socket_t s : waiting_) httplib::detail::close_socket(s);
    waiting_.clear();
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      httplib::detail::close_socket(sock);
      return true;
    }
    if (waiting_.size() >= kMaxWaitingConnections) {
      httplib::detail::close_socket(waiting_.front());
      waiting_.pop_front();
    }
    waiting_.push_back(sock);
    waitingCount_ = waiting_.size();
    if (idle_ == 0 && workers_.size() < kServerThreads) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No new thread to be had: the ones running (if any) serve it; with
        // none at all, serve it here rather than let it wait forever.
        if (workers_.empty()) {
          waiting_.pop_back();
          waitingCount_ = waiting_.size();
          lock.unlock();
          serve(sock);
          return true;
        }
      }
    }
    lock.unlock();
    wake_.notify_one();
    return true;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      --idle_;
      if (stopping_) return;
      // The newest first: under a flood of silent connections the page's
      // own, opened last, are served next.
      const socket_t sock = waiting_.back();
      waiting_.pop_back();
      waitingCount_ = waiting_.size();
      lock.unlock();
      serve(sock);
      lock.lock();
    }
  }

  void serve(socket_t sock) {
    ConnectionStream strm(sock, prefixes_, waitingCount_);
    for (size_t n = 1; n <= kKeepAliveMaxRequests && strm.nextRequest(); ++n) {
      Body body;
      bool closed = false;
      bool parsed = false;
      // Runs once the head has been read whole, before the reply is made.
      const auto setup = [&body, &parsed](httplib::Request& req) {
        parsed = true;
        // The page needs no ranges: a file is always answered whole, so no
        // request can make the reply larger than the file.
        req.ranges.clear();
        body = requestBody(req);
        if (body.kind == Body::Close) {
          // Tells the client in the reply that the connection ends.
          req.headers.erase("Connection");
          req.headers.emplace("Connection", "close");
        }
      };
      const bool written = process_request(strm, n == kKeepAliveMaxRequests, closed, setup);
      // A head the library refused (malformed, too long, cut short by the
      // idle time-out) leaves no telling where a next request would start.
      if (!written || closed || !parsed || body.kind == Body::Close) break;
      if (body.kind == Body::Skip && !strm.skip(body.bytes)) break;
    }
    httplib::detail::close_socket(sock);
    // Said once: another program on this machine is talking to the port
    // (and being turned away), which a slow start may be owed to.
    if (strm.stranger() && !strangerSaid_.exchange(true))
      std::fprintf(stderr,
                   "verod-lunara: closed a connection that did not ask for the page (another "
                   "program on this machine?); the page's own connections are served first\n");
  }

  const std::vector<std::string> prefixes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<socket_t> waiting_;
  std::atomic<size_t> waitingCount_{0};  // waiting_.size(), read without the lock
  std::atomic<bool> strangerSaid_{false};
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

void plain(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

std::string_view contentType(std::string_view path) {
  static const std::unordered_map<std::string_view, std::string_view> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (auto it = kTypes.find(ext); it != kTypes.end()) return it->second;
  }
  return "application/octet-stream";
}

namespace {

// The beginnings of the page's own requests: GET and HEAD below the secret
// path. None without a secret.
std::vector<std::string> pagePrefixes(const std::string& secret) {
  if (secret.empty()) return {};
  return {"GET /" + secret + "/", "HEAD /" + secret + "/"};
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string FileServer::newSecret() {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  try {
    std::random_device device;
    a = (std::uint64_t{device()} << 32) ^ device();
    b = (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No source of randomness: a value no other user can read off this
    // process still keeps them guessing.
    a = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    b = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&a);
  }
  return hex(a) + hex(b);
}

struct FileServer::Impl {
  explicit Impl(std::string s) : server(pagePrefixes(s)), secret(std::move(s)) {}
  LoopbackServer server;
  std::string secret;
  std::unordered_map<std::string_view, const EmbeddedFile*> files;
  std::thread thread;
  std::atomic<bool> listenReturned{false};
  int port = 0;

  void serve(const httplib::Request& req, httplib::Response& res) const {
    // Only the origin form "/path?query" names a file here; an absolute URL
    // or "*" does not.
    const std::string_view target = req.target;
    const size_t q = target.find('?');
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? "" : target.substr(q);
    if (path.empty() || path.front() != '/') return plain(res, 400, "bad request\n");
    if (path.size() > kMaxRequestPathBytes) return plain(res, 400, "bad request\n");
    // The tree lies below the secret, when there is one.
    std::string_view inTree = path;
    if (!secret.empty()) {
      const std::string root = "/" + secret;
      if (!inTree.starts_with(root + "/")) return plain(res, 404, "404 page not found\n");
      inTree.remove_prefix(root.size());
    }

    // The path is looked up exactly as sent, never decoded or resolved: the
    // page's names are plain, so an encoded, dotted or doubled spelling
    // matches nothing and nothing outside the tree can be named.
    constexpr std::string_view kIndex = "index.html";
    std::string name(inTree);
    if (name.back() == '/') name += kIndex;
    auto it = files.find(name);
    if (it == files.end()) return plain(res, 404, "404 page not found\n");
    // A document is served at its folder's address; its long name redirects
    // there, keeping the query.
    if (path.ends_with("/index.html")) {
      res.status = 301;
      res.set_header("Location",
                     std::string(path.substr(0, path.size() - kIndex.size())) + std::string(query));
      return;
    }
    res.status = 200;
    res.set_content(it->second->data.data(), it->second->data.size(),
                    std::string(contentType(name)).c_str());
  }
};

std::unique_ptr<FileServer> FileServer::start(std::span<const EmbeddedFile> files,
                                              std::string secret) {
  auto impl = std::make_unique<Impl>(std::move(secret));
  for (const auto& f : files) impl->files.emplace(f.path, &f);
  // Every connection falls silent within this (the library sets it on each
  // socket it accepts), so no client holds a worker for longer.
  impl->server.set_read_timeout(kConnectionIdleTimeout);
  // Headers and body go out in separate writes; with Nagle's algorithm the
  // body would wait for the client's delayed ACK (about 40 ms a request on a
  // keep-alive connection).
  impl->server.set_tcp_nodelay(true);
  // The library closes a keep-alive connection after 5 requests; the page's
  // 17 files then cost new connections (and threads) for nothing.
  impl->server.set_keep_alive_max_count(kKeepAliveMaxRequests);
  // Only announced in the replies' Keep-Alive header; the read time-out
  // above is what closes a silent connection.
  impl->server.set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(kConnectionIdleTimeout).count());
  impl->server.set_pre_routing_handler(
      [raw = impl.get()](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
          res.set_header("Allow", "GET, HEAD");
          plain(res, 405, "method not allowed\n");
        } else {
          raw->serve(req, res);
        }
        return httplib::Server::HandlerResponse::Handled;
      });
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) return nullptr;
  impl->server.raiseBacklog();
  Impl* raw = impl.get();
  try {
    impl->thread = std::thread([raw] {
      // The server's own error, if it stops, changes nothing for the show.
      (void)raw->server.listen_after_bind();
      raw->listenReturned = true;
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<FileServer>(new FileServer(std::move(impl)));
}

FileServer::FileServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileServer::~FileServer() {
  // stop() only takes effect once the accept loop runs; the listener already
  // queues connections before that, so this wait is short.
  while (!impl_->server.is_running() && !impl_->listenReturned)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
  impl_->thread.join();
  impl_->server.stopWorkers();
}

int FileServer::port() const { return impl_->port; }

std::string FileServer::localAddress() const {
  const std::string root = impl_->secret.empty() ? "/" : "/" + impl_->secret + "/";
  return "http://127.0.0.1:" + std::to_string(impl_->port) + root + "index.html";
}

std::string FileServer::addressWithoutSecret() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/index.html";
}

}  // namespace vl
