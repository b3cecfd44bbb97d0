#include "server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "constants.h"
#include "platform.h"

namespace vl {

namespace {

// One thread per connection: a keep-alive connection of the web view can
// never hold up another one, however many it opens. Finished threads are
// joined at the next connection and all remaining ones at shutdown.
class ConnectionTasks final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    reapLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      tasks_.push_back({std::thread([fn, done] {
                          fn();
                          *done = true;
                        }),
                        done});
    } catch (const std::system_error&) {
      // No thread to be had: serve this connection on the accepting thread
      // rather than drop it.
      fn();
    }
  }

  void shutdown() override {
    std::list<Task> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(tasks_);
    }
    for (auto& t : all) t.thread.join();
  }

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reapLocked() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (*it->done) {
        it->thread.join();
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Task> tasks_;
};

// The library listens with a backlog of 5. A web view opens several
// connections at once and the accepting thread may be slow to run on a busy
// machine; a connection beyond the backlog loses its handshake and waits a
// second or more for the retry. Listening again on the bound socket raises
// the backlog where the system allows it.
class LoopbackServer final : public httplib::Server {
 public:
  void raiseBacklog() {
    raiseListenBacklog(static_cast<std::uintptr_t>(svr_sock_), kListenBacklog);
  }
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

struct FileServer::Impl {
  LoopbackServer server;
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

    // The path is looked up exactly as sent, never decoded or resolved: the
    // page's names are plain, so an encoded, dotted or doubled spelling
    // matches nothing and nothing outside the tree can be named.
    constexpr std::string_view kIndex = "index.html";
    std::string name(path);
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

std::unique_ptr<FileServer> FileServer::start(std::span<const EmbeddedFile> files) {
  auto impl = std::make_unique<Impl>();
  for (const auto& f : files) impl->files.emplace(f.path, &f);
  impl->server.new_task_queue = [] { return new ConnectionTasks; };
  // Headers and body go out in separate writes; with Nagle's algorithm the
  // body would wait for the client's delayed ACK (about 40 ms a request on a
  // keep-alive connection).
  impl->server.set_tcp_nodelay(true);
  // The library closes a keep-alive connection after 5 requests; the page's
  // 17 files then cost new connections (and threads) for nothing.
  impl->server.set_keep_alive_max_count(kKeepAliveMaxRequests);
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
}

int FileServer::port() const { return impl_->port; }

std::string FileServer::localAddress() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/index.html";
}

}  // namespace vl
