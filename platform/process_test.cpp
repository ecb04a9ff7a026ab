#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A descriptor the test leaves open across exec, to see whether children inherit it.
constexpr int kProbeDescriptor = 77;

// Records its working directory and whether it holds the probe descriptor in $RECORD, then
// waits until $RECORD.release exists.
constexpr char kRecorder[] = R"(#!/bin/sh
{ pwd -P; if [ -e /dev/fd/77 ]; then echo inherited; else echo closed; fi; } > "$RECORD.tmp"
mv "$RECORD.tmp" "$RECORD"
while [ ! -e "$RECORD.release" ]; do sleep 0.02; done
)";

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string withBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::optional<std::string> waitForFile(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "process-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = fs::canonical(pattern);
    fs::create_directories(scratch_ / "bin");
    fs::create_directories(scratch_ / "work");
    recorder_ = scratch_ / "bin" / "recorder";
    std::ofstream(recorder_) << kRecorder;
    fs::permissions(recorder_, fs::perms::owner_all);
    record_ = scratch_ / "record";
    ::setenv("RECORD", record_.c_str(), 1);
    const int probe = ::open("/dev/null", O_RDONLY);
    ASSERT_EQ(::dup2(probe, kProbeDescriptor), kProbeDescriptor);
    ::close(probe);
  }
  void TearDown() override {
    ::close(kProbeDescriptor);
    ::unsetenv("RECORD");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  BOOL start(const std::u16string& program, const std::u16string* directory, BOOL inherit,
             PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    process = {};
    return CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, inherit, 0, nullptr,
                          directory != nullptr ? directory->c_str() : nullptr, &startup, &process);
  }

  // Lets the recorder end and checks that it ended well.
  void release(const PROCESS_INFORMATION& process) {
    std::ofstream(record_.string() + ".release").put('\n');
    int status = 0;
    ASSERT_EQ(::waitpid(static_cast<pid_t>(process.dwProcessId), &status, 0),
              static_cast<pid_t>(process.dwProcessId));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  fs::path scratch_;
  fs::path recorder_;
  fs::path record_;
};

TEST_F(ProcessTest, StartsInTheGivenDirectoryWithoutWaiting) {
  const auto program = wide(withBackslashes(recorder_.string()));
  const auto directory = wide(withBackslashes((scratch_ / "work").string()));
  PROCESS_INFORMATION process;
  ASSERT_NE(start(program, &directory, 0, process), 0) << GetLastError();
  EXPECT_GT(process.dwProcessId, 0u);

  EXPECT_EQ(waitForFile(record_), (scratch_ / "work").string() + "\nclosed\n");
  EXPECT_EQ(::waitpid(static_cast<pid_t>(process.dwProcessId), nullptr, WNOHANG), 0)
      << "still running after the call returned";

  ASSERT_NE(process.hProcess, nullptr);
  ASSERT_NE(process.hThread, nullptr);
  EXPECT_NE(CloseHandle(process.hProcess), 0);
  EXPECT_NE(CloseHandle(process.hThread), 0);
  EXPECT_EQ(CloseHandle(process.hThread), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  release(process);
}

TEST_F(ProcessTest, ProgramPathsAndWorkingDirectories) {
  const fs::path here = fs::canonical(fs::current_path());
  const std::string work = (scratch_ / "work").string();
  const struct {
    const char* what;
    std::string program;
    std::optional<std::string> directory;
    BOOL inherit;
    std::string record;
  } cases[] = {
      {"relative program, taken from the caller's directory",
       fs::relative(recorder_, here).string(), work, 1, work + "\ninherited\n"},
      {"no directory: the caller's", recorder_.string(), std::nullopt, 0,
       here.string() + "\nclosed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(record_);
    fs::remove(record_.string() + ".release");
    const auto directory = c.directory ? std::optional(wide(*c.directory)) : std::nullopt;
    PROCESS_INFORMATION process;
    ASSERT_NE(start(wide(c.program), directory ? &*directory : nullptr, c.inherit, process), 0)
        << GetLastError();
    EXPECT_EQ(waitForFile(record_), c.record);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    release(process);
  }
}

TEST_F(ProcessTest, FailuresStartNothing) {
  const fs::path plain = scratch_ / "plain";
  std::ofstream(plain) << "#!/bin/sh\n";
  const fs::path garbage = scratch_ / "garbage";
  std::ofstream(garbage) << "\x01\x02 not a program";
  fs::permissions(garbage, fs::perms::owner_all);

  const std::string recorder = recorder_.string();
  const std::string work = (scratch_ / "work").string();
  struct Case {
    const char* what;
    std::string program;
    std::string directory;
    DWORD error;
  } const cases[] = {
      {"missing program", (scratch_ / "bin" / "absent").string(), work, ERROR_FILE_NOT_FOUND},
      {"program below a file", (plain / "x").string(), work, ERROR_PATH_NOT_FOUND},
      {"not executable", plain.string(), work, ERROR_ACCESS_DENIED},
      {"not a program", garbage.string(), work, ERROR_BAD_FORMAT},
      {"missing directory", recorder, (scratch_ / "absent").string(), ERROR_DIRECTORY},
      {"directory is a file", recorder, plain.string(), ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto directory = wide(c.directory);
    PROCESS_INFORMATION process;
    EXPECT_EQ(start(wide(c.program), &directory, 0, process), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }

  STARTUPINFOW startup{};
  PROCESS_INFORMATION process{};
  std::u16string commandLine = u"recorder --flag";
  EXPECT_EQ(CreateProcessW(wide(recorder).c_str(), commandLine.data(), nullptr, nullptr, 0, 0,
                           nullptr, nullptr, &startup, &process),
            0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "no process was started";
}

}  // namespace
