// Loads Setvane.so as the installer does and calls launchApplication against a registry store
// and an installation laid out in a scratch folder, with the fixture program as the launcher.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

using LaunchApplication = int (*)();

// Registry-export header for the key that launchApplication opens; each case appends its value
// lines below it.
constexpr char kKeyLine[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n";

// "hex(…):" bytes of `text` as UTF-16, with or without the terminating 0 unit.
std::string utf16HexBytes(const std::string& utf8, bool terminated) {
  // Decodes ASCII and two-byte UTF-8 sequences into UTF-16 units. For example, C3 A9 gives ((0xC3
  // & 0x1F) << 6) | (0xA9 & 0x3F) = 0xE9.
  std::u16string text;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      text.push_back(c);
    } else {  // two-byte sequences only, enough for the test's paths
      text.push_back(static_cast<char16_t>((c & 0x1F) << 6 | (utf8[++i] & 0x3F)));
    }
  }
  if (terminated) text.push_back(u'\0');
  std::string out;
  char byte[4];
  for (const char16_t unit : text) {
    // The low byte comes first, so each unit is written little-endian: 0xE9 becomes "e9,00,".
    for (const int shift : {0, 8}) {
      std::snprintf(byte, sizeof byte, "%02x,", (unit >> shift) & 0xFF);
      out += byte;
    }
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// The iterator's own descriptor is counted on every call, so two counts can be compared.
int openDescriptors() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class LaunchApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW binds every symbol at load time, so a library with unresolved symbols fails here
    // rather than during a test.
    library_ = ::dlopen(SETVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    launchApplication_ =
        reinterpret_cast<LaunchApplication>(::dlsym(library_, "launchApplication"));
    ASSERT_NE(launchApplication_, nullptr);
  }
  static void TearDownTestSuite() { ::dlclose(library_); }

  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place. canonical then resolves any link in the temporary
    // folder, since the fixture reports its working directory with links resolved and the test
    // compares it as text.
    std::string pattern = (fs::temp_directory_path() / "setvane-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = fs::canonical(pattern);
    // A folder name with a space and a non-ASCII letter, so the install path has to pass through
    // UTF-16 and back intact.
    install_ = scratch_ / "Program Files \xC3\xA9";
    launcherDirectory_ = install_ / "Data" / "bin" / "launcher";
    fs::create_directories(launcherDirectory_);
    fs::copy_file(LAUNCHER_FIXTURE, launcherDirectory_ / "Folion Library Launcher.exe");
    store_ = scratch_ / "registry";
    record_ = scratch_ / "record";
    ::setenv("NUV_REGISTRY", store_.c_str(), 1);
    ::setenv("LAUNCHER_FIXTURE_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("NUV_REGISTRY");
    ::unsetenv("LAUNCHER_FIXTURE_RECORD");
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(scratch_, ignored);
  }

  void writeStore(const std::string& text) { std::ofstream(store_) << text; }

  // Polls every 20 ms for at most 500 tries, about 10 s. The fixture renames its finished file
  // into place, so once the record exists its content is complete.
  std::optional<std::string> waitForRecord() {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(record_)) {
        std::stringstream text;
        text << std::ifstream(record_).rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  static void* library_;
  static LaunchApplication launchApplication_;
  fs::path scratch_;
  fs::path install_;
  fs::path launcherDirectory_;
  fs::path store_;
  fs::path record_;
};

void* LaunchApplicationTest::library_ = nullptr;
LaunchApplication LaunchApplicationTest::launchApplication_ = nullptr;

TEST_F(LaunchApplicationTest, StartsTheLauncherInItsDirectoryAndReturnsAtOnce) {
  // The trailing separator matters because installPathWith appends the launcher suffix directly to
  // the stored value.
  const std::string installPath = install_.string() + "/";
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"text value", "\"" + installPath + "\""},
      {"value stored without its terminating 0", "hex(1):" + utf16HexBytes(installPath, false)},
  };
  // The second case stores the text as raw bytes with no terminating 0 unit, which
  // installPathWith's zero-filled, larger buffer must still end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeStore(std::string(kKeyLine) + "\"InstallPath\"=" + c.value + "\n");
    // Files left from the previous case would satisfy waitForRecord or release the new launcher at
    // once.
    fs::remove(record_);
    fs::remove(record_.string() + ".release");
    const int descriptors = openDescriptors();

    EXPECT_NE(launchApplication_(), 0);
    // Equal counts mean the call left no descriptor open, including any it used for the process it
    // created.
    EXPECT_EQ(openDescriptors(), descriptors) << "process handles left open";

    const auto record = waitForRecord();
    ASSERT_TRUE(record.has_value()) << "the launcher did not start";
    std::istringstream lines(*record);
    std::string directory;
    pid_t pid = 0;
    // The directory may contain spaces, so it is read with getline after std::ws skips the leading
    // whitespace.
    lines >> std::ws;
    std::getline(lines, directory);
    lines >> pid;
    EXPECT_EQ(directory, launcherDirectory_.string());
    ASSERT_GT(pid, 0);
    // With WNOHANG, waitpid returns 0 for a child that still runs, which shows launchApplication
    // returned without waiting for the launcher.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the launcher should still be running";

    // Creating the .release file lets the fixture exit with 0, and reaping it keeps it from
    // counting as a child in later cases or tests.
    std::ofstream(record_.string() + ".release").put('\n');
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST_F(LaunchApplicationTest, ReturnsZeroAndStartsNothingWithoutAUsableInstallPath) {
  const std::string installPath = install_.string() + "/";
  const std::string rightValue = "\"InstallPath\"=\"" + installPath + "\"\n";
  const struct {
    const char* what;
    std::string store;  // empty: no store file
    bool readOnly;
  } cases[] = {
      {"no store", "", false},
      {"missing key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation]\n" + rightValue, false},
      {"missing value", std::string(kKeyLine) + "\"InstallDir\"=\"" + installPath + "\"\n", false},
      {"binary value",
       std::string(kKeyLine) + "\"InstallPath\"=hex:" + utf16HexBytes(installPath, true) + "\n",
       false},
      {"expandable text value",
       std::string(kKeyLine) + "\"InstallPath\"=hex(2):" + utf16HexBytes(installPath, true) + "\n",
       false},
      {"number value", std::string(kKeyLine) + "\"InstallPath\"=dword:1\n", false},
      {"path without its trailing separator",
       std::string(kKeyLine) + "\"InstallPath\"=\"" + install_.string() + "\"\n", false},
      {"store not writable", std::string(kKeyLine) + rightValue, true},
  };
  // The last two cases hold a usable value elsewhere. Without the separator, the appended suffix
  // names no file; the read-only store expects opening the key with full access to fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Also clears the previous case's store, read-only or not; removing a missing file is not an
    // error.
    fs::remove(store_);
    if (!c.store.empty()) writeStore(c.store);
    if (c.readOnly) fs::permissions(store_, fs::perms::owner_read | fs::perms::group_read);

    EXPECT_EQ(launchApplication_(), 0);
    // With WNOHANG, -1 with ECHILD means this process has no child at all, running or exited, so
    // no launcher was created.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "a process was started";
    EXPECT_FALSE(fs::exists(record_));
  }
}

}  // namespace
