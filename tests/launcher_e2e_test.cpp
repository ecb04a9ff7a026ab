// End-to-end tests of bramwick: real processes started from copies of the program, each copy
// named after this test run so that parallel runs never meet as instances of one another.
//
// Environment: BRAMWICK (the built program), NUV_SOURCE_DIR (the source tree, for tests/apps),
// NUV_TEST_TMP (scratch folder).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_mutex.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A started program whose stderr is read line by line. Killed and reaped if still running when
// destroyed.
class Process {
 public:
  Process(const fs::path& program, const Strings& arguments, const fs::path& directory) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    const std::string bin = fs::path(environment("BRAMWICK")).parent_path().string();
    Strings variables = {"LD_LIBRARY_PATH=" + bin, "NUV_EXTENSIONS=" + bin, "NUV_TRACE="};
    for (char** variable = environ; *variable; ++variable) {
      const std::string text = *variable;
      if (!text.starts_with("LD_LIBRARY_PATH=") && !text.starts_with("NUV_EXTENSIONS=") &&
          !text.starts_with("NUV_TRACE=") && !text.starts_with("NUV_APPS=")) {
        variables.push_back(text);
      }
    }
    Strings argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers, envPointers;
    for (std::string& a : argv) argvPointers.push_back(a.data());
    for (std::string& v : variables) envPointers.push_back(v.data());
    argvPointers.push_back(nullptr);
    envPointers.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(),
                      envPointers.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output_ = pipeFds[0];
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  bool started() const { return pid_ > 0; }

  // The next line of stderr, or nothing when none comes in time (or the output ended).
  std::optional<std::string> nextLine(std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        all_ += line + "\n";
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd waiting{output_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1) {
        return std::nullopt;
      }
      char chunk[4096];
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Every remaining line of stderr, until the program closes it.
  std::string rest() {
    while (nextLine()) {
    }
    return all_ + buffered_;
  }

  // The exit status, or nothing when the program has not ended in time (or died by a signal).
  std::optional<int> wait(std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    while (!status_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = status;
        break;
      }
      if (done < 0 || Clock::now() > deadline) return std::nullopt;
      ::usleep(5000);
    }
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffered_;
  std::string all_;
  std::optional<int> status_;
};

// Hand-off sections of this user still named in /dev/shm: each later start must remove its own.
std::vector<std::string> handOffSections() {
  std::vector<std::string> names;
  const std::string prefix = "nuv-" + std::to_string(::geteuid()) + "-NuvFileOpen-";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The hand-off sections now there that were not in `before`, once those of other hand-offs
// running at the same time (other tests of this user) have had a moment to go: a section left
// behind stays.
std::vector<std::string> sectionsLeftSince(const std::vector<std::string>& before) {
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 40; ++attempt) {
    left.clear();
    for (const std::string& name : handOffSections()) {
      if (!std::binary_search(before.begin(), before.end(), name)) left.push_back(name);
    }
    if (left.empty()) break;
    ::usleep(50000);
  }
  return left;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(environment("BRAMWICK").empty());
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path base = environment("NUV_TEST_TMP").empty()
                              ? fs::temp_directory_path()
                              : fs::path(environment("NUV_TEST_TMP"));
    scratch_ = base / ("launcher-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "sub");
    // Unique per run and test: the instance name of every copy made here.
    programName_ = "bw-" + std::to_string(::getpid()) + "-" + test;
    program_ = copyProgram(scratch_, programName_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  fs::path copyProgram(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path copy = folder / name;
    fs::copy_file(environment("BRAMWICK"), copy, fs::copy_options::overwrite_existing);
    return copy;
  }

  static std::string application(const char* name) {
    return "--app=" + environment("NUV_SOURCE_DIR") + "/tests/apps/" + name;
  }

  // Starts the resident echo application from `program` and waits until it listens.
  std::unique_ptr<Process> startEcho(const fs::path& program, const Strings& documents = {}) {
    Strings arguments = {application("echo")};
    arguments.insert(arguments.end(), documents.begin(), documents.end());
    auto first = std::make_unique<Process>(program, arguments, scratch_);
    EXPECT_TRUE(first->started());
    return first;
  }

  // Runs `program` to its end with `arguments` from `directory`; its exit status.
  std::optional<int> run(const fs::path& program, const Strings& arguments,
                         const fs::path& directory) {
    Process process(program, arguments, directory);
    return process.wait();
  }

  fs::path scratch_;
  std::string programName_;
  fs::path program_;
};

TEST_F(LauncherTest, LaterStartHandsAbsolutePathsToTheFirstAndEnds) {
  auto first = startEcho(program_, {"own.xdb"});
  EXPECT_EQ(first->nextLine(), "start " + (scratch_ / "own.xdb").string());
  ASSERT_EQ(first->nextLine(), "ready echo") << first->rest();

  const std::string nonAscii = "Bücher 日本語 ✓.xdb";
  const std::vector<std::string> sectionsBefore = handOffSections();
  EXPECT_EQ(run(program_, {nonAscii, "/elsewhere/abs.xdb", "./rel/../x", "--app=ignored"},
                scratch_ / "sub"),
            0);
  EXPECT_EQ(first->nextLine(), "batch 3");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "sub" / nonAscii).string());
  EXPECT_EQ(first->nextLine(), "open /elsewhere/abs.xdb");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "sub/rel/../x").string());
  EXPECT_EQ(sectionsLeftSince(sectionsBefore), std::vector<std::string>());

  EXPECT_EQ(run(program_, {"quit-7"}, scratch_), 0);
  EXPECT_EQ(first->nextLine(), "batch 1");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "quit-7").string());
  EXPECT_EQ(first->wait(), 7) << "the application's status is the program's";
}

TEST_F(LauncherTest, LaterStartWithoutDocumentsSendsNothing) {
  auto first = startEcho(program_);
  ASSERT_EQ(first->nextLine(), "ready echo") << first->rest();
  EXPECT_EQ(run(program_, {}, scratch_), 0);
  // Options without documents run the application for them alone: here one that is missing.
  EXPECT_EQ(run(program_, {"--app=x", "-v", ""}, scratch_), ENOENT);
  // Had either start sent a message, its batch would come first.
  EXPECT_EQ(run(program_, {"quit-0"}, scratch_), 0);
  EXPECT_EQ(first->nextLine(), "batch 1");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "quit-0").string());
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(LauncherTest, CopyUnderTheSameNameElsewhereHandsOff) {
  auto first = startEcho(program_);
  ASSERT_EQ(first->nextLine(), "ready echo") << first->rest();
  const fs::path elsewhere = copyProgram(scratch_ / "other" / "bin", programName_);
  EXPECT_EQ(run(elsewhere, {"quit-3"}, scratch_ / "sub"), 0);
  EXPECT_EQ(first->nextLine(), "batch 1");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "sub/quit-3").string());
  EXPECT_EQ(first->wait(), 3);
}

TEST_F(LauncherTest, CopyUnderAnotherNameIsAnIndependentFirstInstance) {
  auto first = startEcho(program_);
  ASSERT_EQ(first->nextLine(), "ready echo") << first->rest();
  const fs::path renamed = copyProgram(scratch_, programName_ + "-renamed");
  auto independent = startEcho(renamed, {"mine.xdb"});
  EXPECT_EQ(independent->nextLine(), "start " + (scratch_ / "mine.xdb").string());
  ASSERT_EQ(independent->nextLine(), "ready echo") << independent->rest();

  // Each receives only the hand-offs of its own name.
  EXPECT_EQ(run(renamed, {"quit-4"}, scratch_), 0);
  EXPECT_EQ(independent->nextLine(), "batch 1");
  EXPECT_EQ(independent->nextLine(), "open " + (scratch_ / "quit-4").string());
  EXPECT_EQ(independent->wait(), 4);
  EXPECT_EQ(run(program_, {"quit-5"}, scratch_), 0);
  EXPECT_EQ(first->nextLine(), "batch 1");
  EXPECT_EQ(first->nextLine(), "open " + (scratch_ / "quit-5").string());
  EXPECT_EQ(first->wait(), 5);
}

// The name is held but nobody listens (a first instance still starting): the later start gives up
// on the documents and ends with 0 without running the application.
// The claim is held but nobody takes documents: the later start keeps trying for a few seconds,
// then says that its document was not handed over and ends with 1, without running the
// application.
TEST_F(LauncherTest, LaterStartReportsDocumentsNoReceiverTook) {
  NamedMutex held("Nuv-startup-check-" + programName_);
  ASSERT_TRUE(held.owned());
  const std::vector<std::string> sectionsBefore = handOffSections();
  Process later(program_, {application("echo"), "doc.xdb"}, scratch_);
  EXPECT_EQ(later.wait(), 1);
  EXPECT_EQ(later.rest(), programName_ +
                              ": 1 document not handed over: the running instance did not take "
                              "documents within 5 seconds\n");
  EXPECT_EQ(sectionsLeftSince(sectionsBefore), std::vector<std::string>())
      << "the section must go with the later start";
}

TEST_F(LauncherTest, KilledFirstInstanceLeavesTheNameFree) {
  auto first = startEcho(program_);
  ASSERT_EQ(first->nextLine(), "ready echo") << first->rest();
  first->kill();
  auto next = startEcho(program_);
  EXPECT_EQ(next->nextLine(), "ready echo") << next->rest();
  EXPECT_EQ(run(program_, {"quit-0"}, scratch_), 0);
  EXPECT_EQ(next->wait(), 0);
}

// Exit statuses of a first instance: the runtime's code when it cannot start, else the
// application's.
TEST_F(LauncherTest, ExitStatusComesFromTheRuntimeOrTheApplication) {
  const struct {
    Strings arguments;
    int status;
    const char* output;  // expected in stderr
    const char* absent;  // must not be in stderr
  } cases[] = {
      {{"--app=" + (scratch_ / "missing").string()}, ENOENT, "application not found", nullptr},
      {{"--app"}, EINVAL, "--app without a value", nullptr},
      {{application("batch"), "--throw"}, 1, "main script failed on purpose", "main done"},
      {{application("batch"), "--timers=3", "--status=4"}, 4, "tick 3", nullptr},
      {{application("batch"), "--quit=5"}, 5, "quitting", "late timer ran"},
      {{application("batch"), "--throw-timer"}, 1, "timer failed on purpose", nullptr},
      {{application("batch"), "--cleared"}, 0, "main done", "cleared timer ran"},
      {{application("batch"), "--unbalanced"}, 0, "release threw", nullptr},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments);
    Process process(program_, c.arguments, scratch_);
    const auto start = Clock::now();
    EXPECT_EQ(process.wait(), c.status) << label;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << label;
    const std::string output = process.rest();
    EXPECT_NE(output.find(c.output), std::string::npos) << label << "\n" << output;
    if (c.absent) {
      EXPECT_EQ(output.find(c.absent), std::string::npos) << label << "\n" << output;
    }
  }
}

}  // namespace
