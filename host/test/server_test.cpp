// The file server against real HTTP clients on loopback.
#include "server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace vl {
namespace {

// A small tree of its own, so the cases do not depend on the page's files.
const EmbeddedFile kTree[] = {
    {"/index.html", "<!doctype html><title>t</title>"},
    {"/js/main.js", "'use strict';"},
    {"/js/sprites/cast.js", "LU.cast = {};"},
    {"/style.css", "body{}"},
    {"/data.json", "{}"},
    {"/pic.png", std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {"/notes.weird", "?"},
};

struct Reply {
  long status = 0;
  std::string body;
  std::string location;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Sends the request line exactly as given (no normalising of "..", no
// encoding), as a hostile client would.
Reply raw(int port, const std::string& method, const std::string& target) {
  Reply r;
  CURL* c = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* loc = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc);
    if (loc) r.location = loc;
  }
  curl_easy_cleanup(c);
  return r;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FileServer::start(kTree);
    ASSERT_TRUE(server_);
    ASSERT_GT(server_->port(), 0);
  }
  httplib::Client client() const { return httplib::Client("127.0.0.1", server_->port()); }
  std::unique_ptr<FileServer> server_;
};

TEST_F(ServerTest, ServesEveryFileWithItsContentType) {
  struct Case {
    std::string path, type, body;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html><title>t</title>"},
      {"/js/main.js", "text/javascript; charset=utf-8", "'use strict';"},
      {"/js/sprites/cast.js", "text/javascript; charset=utf-8", "LU.cast = {};"},
      {"/style.css", "text/css; charset=utf-8", "body{}"},
      {"/data.json", "application/json", "{}"},
      {"/pic.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"/notes.weird", "application/octet-stream", "?"},
      {"/js/main.js?v=2", "text/javascript; charset=utf-8", "'use strict';"},
  };
  auto cli = client();
  for (const auto& c : cases) {
    auto res = cli.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(res->body, c.body) << c.path;

    auto head = cli.Head(c.path);
    ASSERT_TRUE(head) << c.path;
    EXPECT_EQ(head->status, 200) << c.path;
    EXPECT_EQ(head->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(c.body.size())) << c.path;
    EXPECT_TRUE(head->body.empty()) << c.path;
  }
}

TEST_F(ServerTest, TheDocumentsLongNameRedirectsToItsFolder) {
  struct Case {
    std::string target, location;
  };
  const Case cases[] = {
      {"/index.html", "/"},
      {"/index.html?seed=7&speed=4", "/?seed=7&speed=4"},
  };
  for (const auto& c : cases) {
    const Reply r = raw(server_->port(), "GET", c.target);
    EXPECT_EQ(r.status, 301) << c.target;
    EXPECT_EQ(r.location, "http://127.0.0.1:" + std::to_string(server_->port()) + c.location)
        << c.target;
  }
  // Followed, the redirect ends at the document; where there is no document
  // there is nothing to redirect to.
  auto cli = client();
  cli.set_follow_location(true);
  auto res = cli.Get("/index.html");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<!doctype html><title>t</title>");
  EXPECT_EQ(cli.Get("/js/index.html")->status, 404);
}

TEST_F(ServerTest, NothingOutsideTheTreeCanBeNamed) {
  struct Case {
    std::string target;
    long status;
  };
  const Case cases[] = {
      {"/missing.js", 404},
      {"/js", 404},
      {"/js/", 404},
      {"/js/index.html", 404},
      {"/../CMakeLists.txt", 404},
      {"/js/../index.html", 404},
      {"/js/./main.js", 404},
      {"//js/main.js", 404},
      {"/js//main.js", 404},
      {"/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/js/%2e%2e/index.html", 404},
      {"/%69ndex.html", 404},
      {"/js%2fmain.js", 404},
      {"/js/main.js%00.png", 404},
      {"/..%5c..%5cetc%5cpasswd", 404},
      {"/\\..\\index.html", 404},
      {"/etc/passwd", 404},
      {"/INDEX.HTML", 404},
      {"http://127.0.0.1/index.html", 400},
      {"http://evil.example/js/main.js", 400},
      {"*", 400},
      {"/" + std::string(2000, 'a'), 400},
      {"/js/" + std::string(1100, '.'), 400},
  };
  for (const auto& c : cases) {
    const Reply r = raw(server_->port(), "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target.substr(0, 80);
    EXPECT_EQ(r.body.find("strict"), std::string::npos) << c.target.substr(0, 80);
  }
}

TEST_F(ServerTest, OnlyGetAndHeadAreAllowed) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    const Reply r = raw(server_->port(), method, "/js/main.js");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body.find("strict"), std::string::npos) << method;
  }
}

TEST_F(ServerTest, FiftyConcurrentRequestsAllGetTheirFile) {
  constexpr int kClients = 50;
  std::vector<std::thread> threads;
  std::vector<int> ok(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([this, i, &ok] {
      const auto& file = kTree[1 + i % 6];
      auto res = client().Get(std::string(file.path));
      ok[i] = res && res->status == 200 && res->body == file.data;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_TRUE(ok[i]) << "client " << i;
}

TEST(Server, StopsAndJoinsWithAConnectionOpen) {
  auto server = FileServer::start(kTree);
  ASSERT_TRUE(server);
  httplib::Client cli("127.0.0.1", server->port());
  cli.set_keep_alive(true);
  ASSERT_EQ(cli.Get("/js/main.js")->status, 200);
  server.reset();  // must return although the client still holds its connection
  SUCCEED();
}

TEST(Server, TheEmbeddedTreeHoldsEveryPageFileByteForByte) {
  namespace fs = std::filesystem;
  const fs::path root = VL_TEST_WEB_DIR;
  std::map<std::string, std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (!e.is_regular_file() || rel.starts_with(".") || rel.find("/.") != std::string::npos)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    onDisk["/" + rel] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::map<std::string, std::string> embedded;
  for (const auto& f : pageFiles()) embedded[std::string(f.path)] = std::string(f.data);
  EXPECT_EQ(embedded, onDisk);
}

TEST(Server, ServesTheEmbeddedPage) {
  auto server = FileServer::start();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->localAddress(),
            "http://127.0.0.1:" + std::to_string(server->port()) + "/index.html");
  httplib::Client cli("127.0.0.1", server->port());
  ASSERT_FALSE(pageFiles().empty());
  for (const auto& f : pageFiles()) {
    auto res = cli.Get(std::string(f.path));
    ASSERT_TRUE(res) << f.path;
    EXPECT_EQ(res->status, f.path == "/index.html" ? 301 : 200) << f.path;
  }
  auto doc = cli.Get("/");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->status, 200);
  EXPECT_NE(doc->body.find("<canvas"), std::string::npos);
}

}  // namespace
}  // namespace vl
