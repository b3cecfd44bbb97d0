#pragma once
// The file server over the embedded page tree, on the loopback interface.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "page_files.h"

namespace vl {

// The content type for a file name's extension.
std::string_view contentType(std::string_view path);

class FileServer {
 public:
  // Binds 127.0.0.1 at a port the system chooses and starts serving in a task
  // of its own (one more task per connection). With a secret, the tree is
  // served below "/<secret>/" only, and a connection whose request begins
  // otherwise is closed at its first wrong byte: another program on the
  // machine can neither read the page nor keep the page's own connections
  // waiting. nullptr when the listener cannot be opened.
  static std::unique_ptr<FileServer> start(std::span<const EmbeddedFile> files = pageFiles(),
                                           std::string secret = {});
  // A fresh secret for start: 32 hexadecimal digits from the system's
  // source of randomness.
  static std::string newSecret();

  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;
  // Stops accepting, ends every connection's task and joins them.
  ~FileServer();

  int port() const;
  // "http://127.0.0.1:<port>/<secret>/index.html" ("/index.html" without one)
  std::string localAddress() const;
  // The same without the secret, for records other users may read.
  std::string addressWithoutSecret() const;

 private:
  struct Impl;
  explicit FileServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl
