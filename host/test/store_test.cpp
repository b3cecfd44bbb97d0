// The Linux settings store: a file under the XDG configuration folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "linux_platform.h"
#include "settings.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A fresh folder as $XDG_CONFIG_HOME (and $HOME), restored afterwards.
class StoreTest : public ::testing::Test {
 protected:
  // The old values must be saved before the variables are changed. XDG_CACHE_HOME is saved too,
  // though not set here, because the case on the XDG rules changes it. The random number in the
  // folder's name keeps runs at the same time apart.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vl-store-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    save("XDG_CONFIG_HOME");
    save("HOME");
    save("XDG_CACHE_HOME");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before is removed again rather than set to an empty text, since
    // the two are not the same to a program that asks for it.
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  void save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // Copied at once, because a later setenv may make the pointer from getenv invalid.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  fs::path storeFile() const { return dir_ / "config" / "VerodLunara" / "settings"; }
  void writeStore(const std::string& text) {
    fs::create_directories(storeFile().parent_path());
    std::ofstream(storeFile(), std::ios::binary) << text;
  }
  // Lists everything beside the store, so a temporary file left by a save shows up. The folder
  // must exist, or the iterator throws.
  std::vector<fs::path> folderEntries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(storeFile().parent_path())) out.push_back(e.path());
    return out;
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  // Made before SetUp() changes the environment, and used again after cases change it, so the
  // cases rely on the folders being looked up at each call and not kept from construction.
  LinuxPlatform platform_;
};

TEST_F(StoreTest, NothingStoredGivesTheDefaultsAndTheFirstSaveCreatesTheStore) {
  EXPECT_EQ(loadSettings(platform_), (Settings{"", "auto"}));
  // Loading must not create the store as a side effect; only the save does. The save below also
  // trims the name: "  Ole " comes back as "Ole".
  EXPECT_FALSE(fs::exists(storeFile()));
  ASSERT_TRUE(saveSettings(platform_, "  Ole ", "woman"));
  EXPECT_TRUE(fs::is_regular_file(storeFile()));
  EXPECT_EQ(loadSettings(platform_), (Settings{"Ole", "woman"}));
}

TEST_F(StoreTest, AnyValueSurvivesTheRoundTrip) {
  // Written through the platform directly, so the trimming seen in saveSettings plays no part.
  // Several names look like the file's own syntax: unescaped, the last would add a Hypnotist line
  // of its own, and "[VerodLunara]" resembles the header.
  const std::string names[] = {
      "",        "Ole",       "a\nb", "a\\b",          "\\x41",           "a\x01\x7f",
      "Name=Bo", "</script>", "😀😀😀",  "[VerodLunara]", "# not a comment", "a\r\nHypnotist=man",
  };
  for (const auto& name : names) {
    ASSERT_TRUE(platform_.writeSettings(name, "man")) << name;
    const StoredSettings got = platform_.readSettings();
    EXPECT_EQ(got.name, name);
    EXPECT_EQ(got.hypnotist, "man") << name;
  }
}

TEST_F(StoreTest, ADamagedOrForeignFileReadsAsNothingStored) {
  struct Case {
    std::string text;
    StoredSettings want;
  };
  const Case cases[] = {
      {"", {}},
      {"{\"Name\":\"Ole\",\"Hypnotist\":\"man\"}", {}},
      {"Name=Ole\nHypnotist=man\n", {}},  // no header: not ours
      {"[Other]\nName=Ole\n", {}},
      {"[VerodLunara]\nName=Ole\ngarbage\n", {}},
      {"[VerodLunara]\nName=Ole\\q\nHypnotist=man\n", {}},  // unknown escape
      {"[VerodLunara]\nName=Ole\\x4\n", {}},                // short escape
      {"[VerodLunara]\nName=O\tle\n", {}},                  // raw control byte
      {std::string("\0\x01\x02\xff\xfe", 5), {}},
      {std::string(100 * 1024, 'x'), {}},
      // Tolerated: blank lines, comments, CRLF, keys of a later version.
      {"\n[VerodLunara]\r\n# saved\r\nName=Ole\r\nColour=red\r\nHypnotist=man\r\n", {"Ole", "man"}},
      {"[VerodLunara]\nName=Ole\n", {"Ole", std::nullopt}},
      {"[VerodLunara]\nName=A\\x0aB\\\\\n", {"A\nB\\", std::nullopt}},
      // A byte order mark before the header, as some editors save.
      {"\xEF\xBB\xBF[VerodLunara]\nName=Ole\nHypnotist=man\n", {"Ole", "man"}},
  };
  for (const auto& c : cases) {
    writeStore(c.text);
    const StoredSettings got = platform_.readSettings();
    EXPECT_EQ(got.name, c.want.name) << c.text.substr(0, 60);
    EXPECT_EQ(got.hypnotist, c.want.hypnotist) << c.text.substr(0, 60);
  }
}

TEST_F(StoreTest, AFolderInPlaceOfTheFileReadsAsDefaultsAndFailsTheSaveCleanly) {
  // Puts a folder with content where the file belongs, which a save can neither open nor replace.
  // The one entry counted below is that folder itself.
  fs::create_directories(storeFile() / "inside");
  EXPECT_EQ(loadSettings(platform_), (Settings{"", "auto"}));
  const Status s = saveSettings(platform_, "Ole", "man");
  EXPECT_FALSE(s);
  EXPECT_FALSE(s.error().empty());
  EXPECT_TRUE(fs::is_directory(storeFile() / "inside"));
  EXPECT_EQ(folderEntries().size(), 1u) << "a temporary file was left behind";
}

TEST_F(StoreTest, AStoreThatFailsToReadGivesTheDefaults) {
  // /proc/self/mem is a regular file whose first read fails with an I/O
  // error.
  fs::create_directories(storeFile().parent_path());
  fs::create_symlink("/proc/self/mem", storeFile());
  EXPECT_EQ(loadSettings(platform_), (Settings{"", "auto"}));
}

TEST_F(StoreTest, SavingThroughALinkWritesWhereItPoints) {
  const fs::path real = dir_ / "dotfiles" / "verod";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << "[VerodLunara]\nName=Old\n";
  fs::create_directories(storeFile().parent_path());
  fs::create_symlink(real, storeFile());
  ASSERT_TRUE(saveSettings(platform_, "Ole", "man"));
  // A save that renamed a new file over the link would leave an ordinary file here and the old
  // text in the target.
  EXPECT_TRUE(fs::is_symlink(storeFile()));
  EXPECT_EQ(loadSettings(platform_), (Settings{"Ole", "man"}));
  std::ifstream in(real);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Name=Ole"), std::string::npos) << text;
  EXPECT_EQ(folderEntries(), std::vector<fs::path>{storeFile()}) << "a file left beside the link";
}

TEST_F(StoreTest, ALinkWhoseTargetIsMissingIsSavedWhereItPoints) {
  fs::create_directories(storeFile().parent_path());
  fs::create_directories(dir_ / "dotfiles");
  // Relative, and through a second link, as a dotfiles manager may leave it.
  fs::create_symlink("../../dotfiles/verod", storeFile());
  // Relative targets count from the folder of the link that holds them: the first goes up two
  // levels from config/VerodLunara to dir_, the second stays within dotfiles.
  fs::create_symlink("verod-real", dir_ / "dotfiles" / "verod");
  ASSERT_TRUE(saveSettings(platform_, "Ole", "man"));
  EXPECT_TRUE(fs::is_symlink(storeFile()));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dotfiles" / "verod"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "dotfiles" / "verod-real"));
  EXPECT_EQ(loadSettings(platform_), (Settings{"Ole", "man"}));

  // Into a folder that does not exist: refused, and the link stays.
  fs::remove(storeFile());
  fs::create_symlink(dir_ / "nowhere" / "verod", storeFile());
  const Status s = saveSettings(platform_, "Bo", "man");
  EXPECT_FALSE(s);
  EXPECT_NE(s.error().find("does not exist"), std::string::npos) << s.error();
  EXPECT_TRUE(fs::is_symlink(storeFile()));
  // A save creates the store's own folder when needed, but not the missing folder a link points
  // into.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

  // A loop of links fails cleanly.
  fs::remove(storeFile());
  // The link names itself, so following it never reaches a file.
  fs::create_symlink("settings", storeFile());
  EXPECT_FALSE(saveSettings(platform_, "Bo", "man"));
  EXPECT_TRUE(fs::is_symlink(storeFile()));
}

TEST_F(StoreTest, AFifoInPlaceOfTheStoreIsNeitherReadNorReplaced) {
  fs::create_directories(storeFile().parent_path());
  ASSERT_EQ(::mkfifo(storeFile().c_str(), 0600), 0);
  // Opened without a writer, a blocking open would never return.
  EXPECT_EQ(loadSettings(platform_), (Settings{"", "auto"}));
  EXPECT_FALSE(saveSettings(platform_, "Ole", "man"));
  // symlink_status looks at the entry itself, so this proves the pipe is still there and was not
  // replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(storeFile())));
  EXPECT_EQ(folderEntries().size(), 1u) << "a temporary file was left behind";
}

TEST_F(StoreTest, AReaderNeverSeesAHalfWrittenStore) {
  // The two states differ in both values and in length, so a mix of them, a cut-off file or a
  // moment without any file would all count as torn.
  const std::string longName(13, 'L');
  ASSERT_TRUE(platform_.writeSettings("a", "man"));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    LinuxPlatform own;
    while (!done) {
      const StoredSettings s = own.readSettings();
      const bool whole =
          (s.name == "a" && s.hypnotist == "man") || (s.name == longName && s.hypnotist == "woman");
      if (!whole) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Starts with the long name at i = 0, which differs from the store written above, so each
    // round really changes the content.
    ASSERT_TRUE(i % 2 ? platform_.writeSettings("a", "man")
                      : platform_.writeSettings(longName, "woman"));
  }
  done = true;
  reader.join();
  // Without at least one read the check for torn ones would pass having tested nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(folderEntries(), std::vector<fs::path>{storeFile()});
}

TEST_F(StoreTest, FoldersFollowTheXdgRules) {
  EXPECT_EQ(platform_.configFolder(), dir_ / "config");
  ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  EXPECT_EQ(platform_.cacheFolder(), dir_ / "cache");
  // A relative or empty setting is ignored in favour of the home folder.
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  ::setenv("XDG_CACHE_HOME", "", 1);
  EXPECT_EQ(platform_.configFolder(), dir_ / "home" / ".config");
  EXPECT_EQ(platform_.cacheFolder(), dir_ / "home" / ".cache");
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace vl
