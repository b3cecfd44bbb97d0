// The settings store and the user folders on Linux. In place of the Windows
// registry key the two string values "Name" and "Hypnotist" live in one small
// file, $XDG_CONFIG_HOME/VerodLunara/settings (else ~/.config/...):
//
//   [VerodLunara]
//   Name=Ole
//   Hypnotist=man
//
// A value is stored byte for byte except that a backslash is written "\\"
// and every control byte (below 0x20, and 0x7f) as "\xHH", so a value never
// breaks its line. Reading is forgiving in one way only: a file that is
// missing, unreadable, too large, of another program or damaged anywhere
// reads as "nothing stored", never half of it. A save writes a temporary file
// beside the store, flushes it to disk and renames it over the store, so a
// crash leaves either the old or the new file, never a mix.
#include "linux_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {
namespace {

constexpr std::string_view kStoreHeader = "[VerodLunara]";
constexpr const char* kStoreFolder = "VerodLunara";
constexpr const char* kStoreFile = "settings";
// The two values are at most a few dozen bytes; anything much larger is not
// ours and is not read into memory.
constexpr std::uintmax_t kMaxStoreBytes = 64 * 1024;

std::optional<std::filesystem::path> homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say a relative one is to be ignored), else the fallback under home.
std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* underHome) {
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  if (auto home = homeFolder()) return *home / underHome;
  return std::nullopt;
}

std::string escapeValue(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescapeValue(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      i += 1;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
               hexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The whole file or nothing: any line that is not ours makes it foreign.
StoredSettings parseStore(std::string_view text) {
  // Editors on some systems start a UTF-8 file with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  StoredSettings stored;
  bool header = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header) {
      if (line.empty()) continue;
      if (line != kStoreHeader) return {};
      header = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {};
    auto value = unescapeValue(line.substr(eq + 1));
    if (!value) return {};
    std::string_view key = line.substr(0, eq);
    // Other keys are left for a later version of the program to read.
    if (key == "Name") stored.name = std::move(*value);
    if (key == "Hypnotist") stored.hypnotist = std::move(*value);
  }
  return stored;
}

std::filesystem::path storePath(const std::filesystem::path& config) {
  return config / kStoreFolder / kStoreFile;
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Owns a file descriptor; closes it unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::failure(errnoText("cannot write the settings"));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Where a save through path lands: path itself, or the end of the chain of
// links it starts. A link whose target does not exist yet (a dotfiles
// checkout before its first save) names the file to make, in a folder that
// must exist already: a save makes no folders elsewhere.
Result<std::filesystem::path> followLinks(std::filesystem::path path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int i = 0; fs::is_symlink(path, ec); ++i) {
    if (i == kMaxLinks) return Result<fs::path>::failure("too many links at the settings path");
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) return Result<fs::path>::failure("cannot follow the settings link: " + ec.message());
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  // The folders on the way, links among them, resolved as the system would.
  path = fs::weakly_canonical(path, ec);
  if (ec) return Result<fs::path>::failure("cannot follow the settings link: " + ec.message());
  if (!fs::is_directory(path.parent_path(), ec))
    return Result<fs::path>::failure("the folder the settings link names does not exist: " +
                                     path.parent_path().string());
  return path;
}

}  // namespace

std::optional<std::filesystem::path> LinuxPlatform::configFolder() {
  return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> LinuxPlatform::cacheFolder() {
  return xdgFolder("XDG_CACHE_HOME", ".cache");
}

StoredSettings LinuxPlatform::readSettings() {
  // Plain system calls: every failure is a value here, where a stream would
  // throw on a read error.
  auto config = configFolder();
  if (!config) return {};
  // O_NONBLOCK: a FIFO in the store's place would otherwise hold the open
  // until something writes into it; opened at once, it is refused below.
  const Fd fd(::open(storePath(*config).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // One byte more than allowed tells a file that is too large.
  std::string text(kMaxStoreBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kMaxStoreBytes) return {};
  text.resize(got);
  return parseStore(text);
}

Status LinuxPlatform::writeSettings(const std::string& name, const std::string& hypnotist) {
  auto config = configFolder();
  if (!config) return Status::failure("no configuration folder (HOME is not set)");
  auto path = storePath(*config);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec)
    return Status::failure("cannot create " + path.parent_path().string() + ": " + ec.message());
  // A store that is a symbolic link (a dotfiles folder, say) is saved where
  // it points; replacing it would cut the link.
  auto target = followLinks(path);
  if (!target) return Status::failure(target.error());
  path = std::move(target).value();
  // A FIFO, a device or a socket there is not ours to replace.
  const auto kind = std::filesystem::symlink_status(path, ec).type();
  if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular)
    return Status::failure("the settings path is not a regular file: " + path.string());

  std::string text = std::string(kStoreHeader) + "\nName=" + escapeValue(name) +
                     "\nHypnotist=" + escapeValue(hypnotist) + "\n";
  std::string temp = path.string() + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return Status::failure(errnoText("cannot create a temporary settings file"));
  Status written = writeAll(fd.get(), text);
  if (written && ::fsync(fd.get()) != 0) written = Status::failure(errnoText("cannot flush"));
  if (::close(fd.release()) != 0 && written) written = Status::failure(errnoText("cannot close"));
  if (written && ::rename(temp.c_str(), path.c_str()) != 0)
    written = Status::failure(errnoText("cannot replace the settings file"));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // Make the rename itself durable; a failure here loses nothing already
  // visible, so it is not reported.
  Fd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace vl
