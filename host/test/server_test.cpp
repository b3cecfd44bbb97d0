// The file server against real HTTP clients on loopback.
#include "server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "constants.h"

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

// A status of 0 means the transfer itself failed, so a comparison with any expected code fails
// too. The location is the absolute address curl works out from the redirect header, not the
// header's own text.
struct Reply {
  long status = 0;
  std::string body;
  std::string location;
};

// Called by curl, perhaps several times for one body, hence the append. It must return the number
// of bytes it was given: any other count makes curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Sends the request line exactly as given (no normalising of "..", no
// encoding), as a hostile client would.
Reply raw(int port, const std::string& method, const std::string& target) {
  Reply r;
  CURL* c = curl_easy_init();
  // The address only decides where to connect. The path in the request line comes from target,
  // which replaces the "/" here.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // Bounds the whole transfer to ten seconds, so a server that never answers gives a status of 0
  // instead of a test that hangs.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    // The string belongs to the curl handle and goes away with it, so it has to be copied into the
    // reply before the cleanup below. It stays null when the answer is no redirect; curl does not
    // follow one unless told to.
    char* loc = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc);
    if (loc) r.location = loc;
  }
  curl_easy_cleanup(c);
  return r;
}

// A raw connection: bytes go out exactly as written, and everything the
// server sends comes back uninterpreted.
class RawConnection {
 public:
  explicit RawConnection(int port) : curl_(curl_easy_init()) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // Makes the perform call stop once the TCP connection stands, without sending a request. Only
    // then may curl_easy_send and curl_easy_recv be used on the handle.
    curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
    connected_ = curl_easy_perform(curl_) == CURLE_OK;
  }
  // A copy would share the handle, and both destructors would clean it up.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection() { curl_easy_cleanup(curl_); }

  bool connected() const { return connected_; }

  // The socket does not block and may take only part of the bytes, so the loop drops the n bytes
  // taken and offers the rest again. An error ends it quietly: when the server closes early, as it
  // should for some inputs, the test learns of that from receive() or closedNow().
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t n = 0;
      const CURLcode rc = curl_easy_send(curl_, bytes.data(), bytes.size(), &n);
      if (rc == CURLE_AGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (rc != CURLE_OK) return;
      bytes.remove_prefix(n);
    }
  }

  // What arrives until the server closes the connection or stays silent for
  // quiet; closed() then says which.
  std::string receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(400)) {
    // The silence is measured from the last byte, not from the call: with the default of 400 ms,
    // bytes arriving at 0 and 300 ms end the wait at about 700 ms. On a connection the server
    // keeps open, every call therefore costs the full quiet time. The bytes returned are not added
    // to seen().
    std::string out;
    auto last = std::chrono::steady_clock::now();
    char buf[65536];
    while (std::chrono::steady_clock::now() - last < quiet) {
      size_t n = 0;
      const CURLcode rc = curl_easy_recv(curl_, buf, sizeof buf, &n);
      if (rc == CURLE_AGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      // Success with zero bytes is the peer's orderly close; an error such as a reset counts as
      // closed as well.
      if (rc != CURLE_OK || n == 0) {
        closed_ = true;
        break;
      }
      out.append(buf, n);
      last = std::chrono::steady_clock::now();
    }
    return out;
  }
  bool closed() const { return closed_; }

  // One look without waiting: keeps what has arrived (seen()) and says
  // whether the server has closed the connection.
  bool closedNow() {
    char buf[4096];
    // Loops until nothing more is waiting, because a close only shows after the bytes sent before
    // it have been read. When the close is found n is 0, so the append adds nothing. Once set,
    // closed_ stays set and later calls no longer touch the socket.
    while (!closed_) {
      size_t n = 0;
      const CURLcode rc = curl_easy_recv(curl_, buf, sizeof buf, &n);
      if (rc == CURLE_AGAIN) break;
      if (rc != CURLE_OK || n == 0) closed_ = true;
      seen_.append(buf, n);
    }
    return closed_;
  }
  const std::string& seen() const { return seen_; }

  // Waits until text has arrived, the server closes or limit passes; true
  // when the text came.
  bool waitFor(std::string_view text, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    // The text is looked for before the socket is read, so a text already seen returns at once,
    // even with a limit of zero.
    while (seen_.find(text) == std::string::npos && !closedNow() &&
           std::chrono::steady_clock::now() - start < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Searched again because the last closedNow() may have brought both the text and the close,
    // which ends the loop before its own search sees the text.
    return seen_.find(text) != std::string::npos;
  }

 private:
  // Filled by closedNow() alone, and so also by waitFor(); bytes taken by receive() are missing
  // here. A test should keep to one of the two ways of reading on a connection.
  std::string seen_;
  CURL* curl_;
  bool connected_ = false;
  bool closed_ = false;
};

// The status codes of the replies in a raw answer, in order.
std::vector<int> statuses(const std::string& answer) {
  std::vector<int> out;
  // Matches anywhere in the answer, bodies included, so the served files must not contain such a
  // line. An interim "HTTP/1.1 100 Continue" counts as a reply of its own: followed by a 405 it
  // gives {100, 405}.
  static const std::regex kStatusLine("HTTP/1\\.1 (\\d{3}) ");
  for (std::sregex_iterator it(answer.begin(), answer.end(), kStatusLine), end; it != end; ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

// The fixture is built anew for each case, so every case has its own server on the port that
// server reports, and no connection of one case can hold a worker in the next.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FileServer::start(kTree);
    ASSERT_TRUE(server_);
    ASSERT_GT(server_->port(), 0);
  }
  // Each call makes a new client with a connection of its own, which lets the threads of the
  // concurrency case call it without sharing one.
  httplib::Client client() const { return httplib::Client("127.0.0.1", server_->port()); }
  std::unique_ptr<FileServer> server_;
};

TEST_F(ServerTest, ServesEveryFileWithItsContentType) {
  struct Case {
    std::string path, type, body;
  };
  // The last row asks for a file already listed, with a query added: the query must change neither
  // the file found nor its type. The PNG body is given with its length so that it is compared as
  // bytes.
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
    // A HEAD reply states the length that the GET body would have, though no body follows: "6" for
    // /style.css.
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
    // Uses raw() because it reports the redirect rather than following it. The query has to
    // survive: /index.html?seed=7&speed=4 leads to /?seed=7&speed=4.
    const Reply r = raw(server_->port(), "GET", c.target);
    EXPECT_EQ(r.status, 301) << c.target;
    EXPECT_EQ(r.location, "http://127.0.0.1:" + std::to_string(server_->port()) + c.location)
        << c.target;
  }
  // Followed, the redirect ends at the document; where there is no document
  // there is nothing to redirect to.
  auto cli = client();
  // The client hands back a redirect as it is unless this is set.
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
  // Paths are expected to be matched exactly as written, with no decoding or tidying.
  // "/%69ndex.html" would decode to a file that exists and still has to give 404, as does
  // "/js/../index.html". A 400 is for targets that are not a plain path, or are too long: the last
  // two are 2001 and 1104 characters.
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
    // The word stands in /js/main.js, so finding it means that file's content came out, whatever
    // the status says.
    EXPECT_EQ(r.body.find("strict"), std::string::npos) << c.target.substr(0, 80);
  }
}

TEST_F(ServerTest, OnlyGetAndHeadAreAllowed) {
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    // The path names a file that exists, so the 405 can only come from the method and not from a
    // failed lookup.
    const Reply r = raw(server_->port(), method, "/js/main.js");
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.body.find("strict"), std::string::npos) << method;
  }
}

// As many clients at once as the server serves and lets wait: every one is
// answered. (More at once may close the oldest waiting ones, as they should;
// the waiting-line test covers that.)
TEST_F(ServerTest, AsManyConcurrentRequestsAsServedAndWaitingAllGetTheirFile) {
  constexpr int kClients = static_cast<int>(kServerThreads + kMaxWaitingConnections);
  std::vector<std::thread> threads;
  // Ints rather than bools: a vector of bool packs its elements into shared words, and threads
  // writing neighbouring ones would race. Here each thread writes an element of its own, and they
  // are read after the joins.
  std::vector<int> ok(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([this, i, &ok] {
      // Runs through entries 1 to 6 of the tree: client 0 asks for /js/main.js, client 5 for
      // /notes.weird, client 6 for /js/main.js again. Entry 0 is left out because /index.html
      // answers with a redirect, not with the file.
      const auto& file = kTree[1 + i % 6];
      auto res = client().Get(std::string(file.path));
      ok[i] = res && res->status == 200 && res->body == file.data;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_TRUE(ok[i]) << "client " << i;
}

TEST_F(ServerTest, EveryRequestIsFramedAndAnsweredInOrder) {
  const std::string get = "GET /js/main.js HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string css = "GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n";
  const auto post = [](const std::string& length) {
    return "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + length + "\r\n\r\n";
  };
  // A GET for /style.css whose head is exactly `bytes` long.
  const auto headOf = [](size_t bytes) {
    std::string h = "GET /style.css HTTP/1.1\r\nHost: a\r\n";
    while (bytes - h.size() - 2 > 4000) h += "X-Pad: " + std::string(3991, 'p') + "\r\n";
    h += "X: " + std::string(bytes - h.size() - 2 - 5, 'q') + "\r\n";
    return h + "\r\n";
  };
  struct Case {
    std::string name, bytes;
    // The statuses expected, in order; closed tells whether the server must end the connection
    // afterwards.
    std::vector<int> want;
    bool closed;
  };
  // Most rows put a complete request where a server that loses count of the bytes would answer it.
  // With a body that was not skipped, the second row would give three replies instead of {405,
  // 200}. Where the body cannot be measured or is too long to skip, the server can no longer tell
  // where the next request begins, so it must answer once and close.
  const Case cases[] = {
      {"three pipelined requests in one packet",
       get + css + "HEAD /data.json HTTP/1.1\r\nHost: a\r\n\r\n",
       {200, 200, 200},
       false},
      {"a POST body that looks like a request",
       "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(get.size()) + "\r\n\r\n" +
           get + css,
       {405, 200},
       false},
      {"a GET with a body",
       "GET /data.json HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(get.size()) +
           "\r\n\r\n" + get + css,
       {200, 200},
       false},
      {"a body after 100-continue",
       "POST /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: " +
           std::to_string(get.size()) + "\r\n\r\n" + get + css,
       {100, 405, 200},
       false},
      {"a chunked body",
       "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n26\r\n" + get +
           "\r\n0\r\n\r\n",
       {405},
       true},
      {"a body too large to skip",
       "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 10000000\r\n\r\n" + get,
       {405},
       true},
      {"a body of the largest size that is skipped",
       post(std::to_string(kMaxSkippedBodyBytes)) + std::string(kMaxSkippedBodyBytes, 'b') + css,
       {405, 200},
       false},
      {"a body one byte larger",
       post(std::to_string(kMaxSkippedBodyBytes + 1)) + std::string(kMaxSkippedBodyBytes + 1, 'b') +
           css,
       {405},
       true},
      {"a length that is no number", post("12abc") + get, {405}, true},
      {"a negative length", post("-5") + get, {405}, true},
      {"a length beyond any size", post("99999999999999999999999") + get, {405}, true},
      {"two lengths",
       "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc" + css,
       {405},
       true},
      {"a request line that is no request", "NONSENSE\r\n\r\n" + get, {400}, true},
      {"a head of the largest size", headOf(kMaxRequestHeadBytes) + css, {200, 200}, false},
      {"a head one byte larger", headOf(kMaxRequestHeadBytes + 1) + css, {400}, true},
      {"a head too large",
       "GET /style.css HTTP/1.1\r\n" + std::string(40, 'X') + ": " + std::string(4000, 'x') +
           "\r\n" +
           [] {
             // Ten headers of 4006 bytes each. With the 4044-byte header before them the head
             // comes to 44131 bytes, spread over many lines, so it is the total that is too large
             // and not only a single line.
             std::string h;
             for (int i = 0; i < 10; ++i)
               h += "A" + std::to_string(i) + ": " + std::string(4000, 'a') + "\r\n";
             return h;
           }() +
           "\r\n" + get,
       {400},
       true},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.connected()) << c.name;
    conn.send(c.bytes);
    // Returns as soon as the server closes; in the rows that keep the connection open it waits out
    // the silence first, which is what shows that no further reply is coming.
    const std::string answer = conn.receive();
    EXPECT_EQ(statuses(answer), c.want) << c.name << "\n" << answer.substr(0, 400);
    EXPECT_EQ(conn.closed(), c.closed) << c.name;
    // Only a request of the client's own is answered, never one hidden in a
    // body.
    const bool asked = c.bytes.starts_with(get);
    EXPECT_EQ(answer.find("'use strict';") != std::string::npos, asked) << c.name;
  }
  // Pipelined replies come in the order of the requests.
  RawConnection conn(server_->port());
  conn.send(css + get + css);
  const std::string answer = conn.receive();
  const size_t first = answer.find("body{}");
  const size_t second = answer.find("'use strict';");
  // Starting one past the first match finds the second stylesheet reply. Were the first missing,
  // the comparison chain below would already fail at its first step.
  const size_t third = answer.find("body{}", first + 1);
  EXPECT_TRUE(first < second && second < third && third != std::string::npos) << answer;
}

TEST_F(ServerTest, ARangeNeverMakesTheReplyLargerThanTheFile) {
  // Grows by three bytes a time to exactly 8000, which makes 2665 ranges that each cover the whole
  // file. Honoured one by one, they would turn a 13-byte file into a reply of more than 34000
  // bytes.
  std::string many = "bytes=0-";
  while (many.size() < 8000) many += ",0-";
  struct Case {
    std::string name, range;
  };
  const Case cases[] = {
      {"one range", "bytes=0-3"},
      {"a suffix", "bytes=-2"},
      {"thousands of whole-file ranges", many},
  };
  for (const auto& c : cases) {
    RawConnection conn(server_->port());
    conn.send("GET /js/main.js HTTP/1.1\r\nHost: a\r\nRange: " + c.range + "\r\n\r\n");
    const std::string answer = conn.receive();
    // Even a single valid range gets 200 and the whole file, not 206: the header is expected to be
    // ignored.
    EXPECT_EQ(statuses(answer), std::vector<int>{200}) << c.name;
    const size_t head = answer.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos) << c.name;
    // Leaves ample room for the reply's head around the 13 bytes of body, yet is far below what
    // repeated ranges would produce.
    EXPECT_LT(answer.size(), 1024u) << c.name;
    EXPECT_TRUE(answer.substr(head + 4) == "'use strict';") << c.name << answer.substr(0, 300);
  }
}

TEST_F(ServerTest, ASilentConnectionIsClosedAfterTheIdleTimeOut) {
  struct Case {
    std::string name, bytes;
  };
  const Case cases[] = {
      {"silent from the start", ""},
      {"silent within a request head", "GET /style.css HTTP/1.1\r\nHost: a\r\n"},
      {"silent after an answered request", "GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n"},
      {"silent within a body", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"},
  };
  // All at once, so the case costs one time-out.
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (const auto& c : cases) {
    conns.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(conns.back()->connected()) << c.name;
    conns.back()->send(c.bytes);
  }
  const auto start = std::chrono::steady_clock::now();
  // Empty until the close of that connection has been noticed, which also keeps a connection from
  // being counted twice in open.
  std::vector<std::optional<std::chrono::steady_clock::duration>> closedAfter(conns.size());
  // Polls all connections in turn, since a wait on one would delay noticing the others. The loop
  // gives up after two time-outs; a connection still open then has no time recorded and fails
  // below.
  for (size_t open = conns.size();
       open > 0 && std::chrono::steady_clock::now() - start < 2 * kConnectionIdleTimeout;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (size_t i = 0; i < conns.size(); ++i) {
      // closedNow() also reads away the reply of the connection that was answered, without which
      // its close would not be seen.
      if (!closedAfter[i] && conns[i]->closedNow()) {
        closedAfter[i] = std::chrono::steady_clock::now() - start;
        --open;
      }
    }
  }
  for (size_t i = 0; i < conns.size(); ++i) {
    ASSERT_TRUE(closedAfter[i]) << cases[i].name;
    // The clock starts only after all connections were opened and written to, so the measured time
    // can be a little shorter than the real one. Half the time-out allows for that and still rules
    // out a close straight after connecting.
    EXPECT_GE(*closedAfter[i], kConnectionIdleTimeout / 2) << cases[i].name;
  }
}

TEST(Server, AFullWaitingLineClosesItsOldestAndServesItsNewestFirst) {
  auto server = FileServer::start(kTree);
  ASSERT_TRUE(server);
  const std::string css = "GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n";
  // Every worker holds a connection of its own: each is answered before the
  // next one opens, so none of them waits in the line.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (size_t i = 0; i < kServerThreads; ++i) {
    busy.push_back(std::make_unique<RawConnection>(server->port()));
    busy.back()->send(css);
    // The reply proves that a worker has taken this connection. The worker keeps it afterwards
    // because HTTP/1.1 connections stay open, and that is what leaves no worker free for the ones
    // below.
    ASSERT_TRUE(busy.back()->waitFor("body{}", std::chrono::milliseconds(1000))) << i;
  }
  // Then more silent connections than the line holds.
  constexpr size_t kBeyond = 5;
  std::vector<std::unique_ptr<RawConnection>> line;
  for (size_t i = 0; i < kMaxWaitingConnections + kBeyond; ++i) {
    line.push_back(std::make_unique<RawConnection>(server->port()));
    ASSERT_TRUE(line.back()->connected());
  }
  // Gives the server time to accept them all and to close the surplus. It has to stay well below
  // the idle time-out, or the busy workers would come free by themselves.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The first five opened are the oldest and must be gone; from index 5 on, all must still be
  // open.
  for (size_t i = 0; i < line.size(); ++i)
    EXPECT_EQ(line[i]->closedNow(), i < kBeyond) << "waiting connection " << i;

  // The oldest and the newest in the line ask; the workers come free.
  RawConnection& oldest = *line[kBeyond];
  RawConnection& newest = *line.back();
  // Both requests are sent before the workers are released, so that a worker finds the newest
  // one's request already there when it takes the connection.
  oldest.send(css);
  newest.send(css);
  busy.clear();
  EXPECT_TRUE(newest.waitFor("body{}", kConnectionIdleTimeout));
  // The workers took the newest ones, all silent but one: the oldest waits.
  EXPECT_FALSE(oldest.closedNow());
  EXPECT_EQ(oldest.seen(), "");
  line.clear();
}

TEST(Server, ARequestMustArriveWholeWithinTheTimeOutHoweverOftenItsBytesCome) {
  auto server = FileServer::start(kTree);
  ASSERT_TRUE(server);
  // One byte every quarter of the time-out: no single read waits long, but
  // the head takes four times as long as it may.
  RawConnection conn(server->port());
  ASSERT_TRUE(conn.connected());
  const std::string head = "GET /style.css HTTP/1.1\r\nHost: a\r\nX-Slow: yes\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  // The head has 49 bytes, so sending it all at this pace would take about twelve time-outs. The
  // loop is expected to break after some four or five bytes, when the limit for the whole request
  // has run out.
  for (char c : head) {
    conn.send(std::string_view(&c, 1));
    std::this_thread::sleep_for(kConnectionIdleTimeout / 4);
    if (conn.closedNow()) break;
  }
  EXPECT_TRUE(conn.closedNow());
  EXPECT_EQ(conn.seen(), "") << "the slow request was answered";
  // A server that started its time-out afresh with each byte would keep the connection far beyond
  // one and a half time-outs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kConnectionIdleTimeout * 3 / 2)
      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
             .count();
}

TEST(Server, WithASecretOnlyThePagesOwnRequestsAreAnswered) {
  const std::string secret = FileServer::newSecret();
  ASSERT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{32}"))) << secret;
  EXPECT_NE(secret, FileServer::newSecret());
  auto server = FileServer::start(kTree, secret);
  ASSERT_TRUE(server);
  // The address for opening the page carries the secret as its first folder; the other form leaves
  // it out and is otherwise the same.
  EXPECT_EQ(server->localAddress(),
            "http://127.0.0.1:" + std::to_string(server->port()) + "/" + secret + "/index.html");
  EXPECT_EQ(server->addressWithoutSecret(),
            "http://127.0.0.1:" + std::to_string(server->port()) + "/index.html");
  struct Case {
    std::string request;
    std::vector<int> statuses;  // none: closed unanswered
  };
  const std::string s = "/" + secret;
  // An empty list means closed without a reply, not even an error that would tell a stranger
  // something is here. Once the secret is right, ordinary answers such as 301 and 404 return. The
  // secret must be complete and followed by a slash: substr(0, 20) keeps the slash and 19 of its
  // 32 digits, which is not enough.
  const Case cases[] = {
      {"GET " + s + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n", {200}},
      {"HEAD " + s + "/ HTTP/1.1\r\nHost: a\r\n\r\n", {200}},
      {"GET " + s + "/index.html?seed=7 HTTP/1.1\r\nHost: a\r\n\r\n", {301}},
      {"GET " + s + "/nothing HTTP/1.1\r\nHost: a\r\n\r\n", {404}},
      {"GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"GET " + s + " HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"GET " + s.substr(0, 20) + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"POST " + s + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"get " + s + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      {"GET http://127.0.0.1" + s + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n", {}},
      // Every request of a connection must be the page's: a stranger's
      // after the page's ends the connection.
      {"GET " + s + "/style.css HTTP/1.1\r\nHost: a\r\n\r\nGET /style.css HTTP/1.1\r\n\r\n", {200}},
  };
  for (const auto& c : cases) {
    RawConnection conn(server->port());
    conn.send(c.request);
    const std::string answer = conn.receive();
    EXPECT_EQ(statuses(answer), c.statuses) << c.request;
    // An answered connection may stay open, but one with no reply expected must really be closed;
    // silence alone would also give an empty list of statuses.
    EXPECT_TRUE(conn.closed() || !c.statuses.empty()) << c.request;
  }
  // The redirect stays below the secret.
  const Reply r = raw(server->port(), "GET", s + "/index.html");
  EXPECT_EQ(r.location, "http://127.0.0.1:" + std::to_string(server->port()) + s + "/");
}

TEST(Server, StrangersHoldingEveryWorkerGiveWayToThePagesRequests) {
  const std::string secret = FileServer::newSecret();
  auto server = FileServer::start(kTree, secret);
  ASSERT_TRUE(server);
  // Twice as many strangers as workers, each with the first bytes of a
  // request that could still be the page's, then silence.
  std::vector<std::unique_ptr<RawConnection>> strangers;
  // "GET /" is how the page's own requests begin too, so the server cannot yet turn these away and
  // has to wait for more. The second half of them finds the workers taken and waits in line.
  for (size_t i = 0; i < 2 * kServerThreads; ++i) {
    strangers.push_back(std::make_unique<RawConnection>(server->port()));
    strangers.back()->send("GET /");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 6; ++i) {
    // The connection ends with each round, so a page request does not itself hold a worker against
    // the next one.
    RawConnection page(server->port());
    page.send("GET /" + secret + "/style.css HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(page.waitFor("body{}", kConnectionIdleTimeout)) << i;
  }
  // Each within the strangers' grace and a slice or two, far from the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6 * (kStrangerGrace + 4 * kReadSlice));
}

// The threads of this process, where the system lists them.
std::optional<size_t> threadCount() {
  std::error_code ec;
  size_t n = 0;
  // The system keeps one entry per thread in this folder. The forms taking an error code are used
  // so that a system without it yields no count instead of an exception.
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  if (ec || n == 0) return std::nullopt;
  return n;
}

TEST(Server, AFloodOfIdleConnectionsHoldsFewThreadsAndThePageStillLoads) {
  // Taken before the server starts, so that the threads the test process already has are not
  // charged to it.
  const auto before = threadCount();
  if (!before) GTEST_SKIP() << "no thread list on this system";
  auto server = FileServer::start(kTree);
  ASSERT_TRUE(server);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(server->port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The accepting thread and the workers, nothing per connection.
  EXPECT_LE(*threadCount(), *before + 1 + kServerThreads);

  // The page's own requests are answered meanwhile, over one connection as a
  // browser sends them; it waits at most for the next worker to be free.
  httplib::Client cli("127.0.0.1", server->port());
  cli.set_keep_alive(true);
  // Longer than usual on purpose: the workers may be busy with silent connections, and the request
  // has to wait until one lets go.
  cli.set_read_timeout(10, 0);
  for (const auto& f : kTree) {
    auto res = cli.Get(std::string(f.path));
    ASSERT_TRUE(res) << f.path;
    EXPECT_EQ(res->status, f.path == "/index.html" ? 301 : 200) << f.path;
  }
  idle.clear();
}

TEST(Server, StopsAndJoinsWithAConnectionOpen) {
  auto server = FileServer::start(kTree);
  ASSERT_TRUE(server);
  httplib::Client cli("127.0.0.1", server->port());
  // Leaves the connection open after the reply, so the server still has it in hand when it is
  // destroyed. A failure here would show as a hang, not as a failed check.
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
    // Gives forward slashes on every system, so that with a leading "/" it equals the path of the
    // embedded file.
    const std::string rel = fs::relative(e.path(), root).generic_string();
    // Leaves out hidden files and whatever lies in a hidden folder: ".x" by its first character,
    // "js/.x/y" by the "/." within it.
    if (!e.is_regular_file() || rel.starts_with(".") || rel.find("/.") != std::string::npos)
      continue;
    // Binary, because a translation of line ends would break the comparison byte for byte.
    std::ifstream in(e.path(), std::ios::binary);
    onDisk["/" + rel] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::map<std::string, std::string> embedded;
  for (const auto& f : pageFiles()) embedded[std::string(f.path)] = std::string(f.data);
  // Comparing the whole maps catches a file missing on either side as well as content that
  // differs.
  EXPECT_EQ(embedded, onDisk);
}

TEST(Server, ServesTheEmbeddedPage) {
  // Without arguments the server offers the embedded page and uses no secret, as the address
  // checked below shows.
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
