#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

// A name no other test run uses.
std::string uniqueName(const std::string& what) {
  return "named-mutex-test-" + std::to_string(::getpid()) + "-" + what;
}

TEST(NamedMutex, HeldNameIsRefusedUntilItsHolderGoes) {
  const std::string name = uniqueName("held");
  {
    NamedMutex first(name);
    ASSERT_EQ(first.status(), ERROR_SUCCESS);
    EXPECT_TRUE(first.owned());
    NamedMutex second(name);
    EXPECT_EQ(second.status(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(second.owned());
  }
  NamedMutex again(name);
  EXPECT_EQ(again.status(), ERROR_SUCCESS);
}

// Names that must be told apart, and names too long for a socket address that differ only past
// the point where they are cut.
TEST(NamedMutex, DistinctNamesAreHeldIndependently) {
  const std::string longStem(300, 'x');
  const struct {
    std::string a, b;
  } cases[] = {
      {"Nuv-startup-check-bramwick", "Nuv-startup-check-Bramwick"},
      {"Nuv-startup-check-bramwick", "Nuv-startup-check-bramwick2"},
      {"Nuv-startup-check-Bücher", "Nuv-startup-check-Bucher"},
      {longStem + "a", longStem + "b"},
  };
  for (const auto& c : cases) {
    NamedMutex a(uniqueName(c.a));
    NamedMutex b(uniqueName(c.b));
    EXPECT_EQ(a.status(), ERROR_SUCCESS) << c.a;
    EXPECT_EQ(b.status(), ERROR_SUCCESS) << c.b;
    NamedMutex sameAsA(uniqueName(c.a));
    EXPECT_EQ(sameAsA.status(), ERROR_ALREADY_EXISTS) << c.a;
  }
}

// The holder is killed by SIGKILL after starting a child of its own that lives on: the name is
// free again all the same (the claim dies with the holder and was not inherited).
TEST(NamedMutex, KilledHolderReleasesNameEvenWithChildrenAlive) {
  const std::string name = uniqueName("killed");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    NamedMutex mutex(name);
    pid_t sleeper = 0;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* arguments[] = {sleepPath, seconds, nullptr};
    if (!mutex.owned() || ::posix_spawn(&sleeper, sleepPath, nullptr, nullptr, arguments, environ)) {
      ::_exit(1);
    }
    (void)!::write(ready[1], &sleeper, sizeof sleeper);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  pid_t sleeper = 0;
  ASSERT_EQ(::read(ready[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  ::close(ready[0]);

  EXPECT_EQ(NamedMutex(name).status(), ERROR_ALREADY_EXISTS);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(::kill(sleeper, 0), 0) << "the holder's child should still run";
  EXPECT_EQ(NamedMutex(name).status(), ERROR_SUCCESS);
  ::kill(sleeper, SIGKILL);
}

}  // namespace
