#include "platform/user_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// XDG_RUNTIME_DIR set for the life of the object, restored after.
class RuntimeDirectory {
 public:
  explicit RuntimeDirectory(const std::string& value) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
  }
  ~RuntimeDirectory() {
    if (old_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

fs::path scratch(const std::string& what) {
  fs::path path = fs::temp_directory_path() / ("user-socket-test-" + std::to_string(::getpid()) + "-" + what);
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

// The runtime folder is used only when nobody else may enter it; otherwise objects go to the
// user's own folder under /tmp.
TEST(UserRuntimeFolder, OnlyAPrivateRuntimeFolderIsUsed) {
  const std::string fallback = "/tmp/nuv-" + std::to_string(::geteuid());
  const fs::path base = scratch("modes");
  const struct {
    const char* name;
    mode_t mode;
    bool used;
  } cases[] = {{"private", 0700, true}, {"group may enter", 0750, false},
               {"everyone may enter", 0777, false}};
  for (const auto& c : cases) {
    const fs::path folder = base / c.name;
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    RuntimeDirectory runtime(folder.string());
    std::optional<std::string> found = userRuntimeFolder();
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(*found, c.used ? (folder / "nuv").string() : fallback) << c.name;
    struct stat status{};
    ASSERT_EQ(::lstat(found->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << c.name;
  }
  RuntimeDirectory relative("relative/path");
  EXPECT_EQ(userRuntimeFolder().value_or(""), fallback);
  fs::remove_all(base);
}

// A folder another user made where ours belongs, or a symbolic link there, is refused: it could
// have been planted to catch our names.
TEST(UserRuntimeFolder, AFolderPlantedByAnotherUserIsRefused) {
  const fs::path base = scratch("planted");
  ASSERT_EQ(::chmod(base.c_str(), 0700), 0);
  RuntimeDirectory runtime(base.string());
  fs::create_directory_symlink("/tmp", base / "nuv");
  errno = 0;
  EXPECT_FALSE(userRuntimeFolder());
  EXPECT_EQ(errno, EACCES);
  fs::remove(base / "nuv");
  if (::geteuid() == 0) {
    fs::create_directory(base / "nuv");
    ASSERT_EQ(::chmod((base / "nuv").c_str(), 0700), 0);
    ASSERT_EQ(::chown((base / "nuv").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(userRuntimeFolder());
    EXPECT_FALSE(userSocketAddress("window", "x"));
  }
  fs::remove_all(base);
}

// Names become file names without '/' or NUL; long ones are cut with a hash that keeps them
// apart.
TEST(UserObjectPath, NamesAreEscapedAndLongNamesStayDistinct) {
  const std::string folder = userRuntimeFolder().value();
  EXPECT_EQ(userObjectPath("window", std::string("quorrel-utils\0a/b", 17), 4096).value(),
            folder + "/window-quorrel-utils%00a%2Fb");
  const std::string stem(400, 'n');
  const std::string a = userObjectPath("mutex", stem + "a", 108).value();
  const std::string b = userObjectPath("mutex", stem + "b", 108).value();
  EXPECT_EQ(a.size(), 108u);
  EXPECT_NE(a, b);
}

}  // namespace
