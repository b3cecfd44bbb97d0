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
  // of its own (one more task per connection). nullptr when the listener
  // cannot be opened.
  static std::unique_ptr<FileServer> start(std::span<const EmbeddedFile> files = pageFiles());

  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;
  // Stops accepting, ends every connection's task and joins them.
  ~FileServer();

  int port() const;
  // "http://127.0.0.1:<port>/index.html"
  std::string localAddress() const;

 private:
  struct Impl;
  explicit FileServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl
