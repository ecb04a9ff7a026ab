#include "runtime/core/threads.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Iterates the calling thread's context until `done` or about five seconds have passed.
template <typename Done>
bool iterateUntil(Done done) {
  GMainContext* context = nuvThreadContext();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(context, FALSE);
    std::this_thread::yield();
  }
  return true;
}

struct OrderLog {
  std::vector<long> seen;
};

void recordNumber(void* log, void* number, void*, void*) {
  static_cast<OrderLog*>(log)->seen.push_back(reinterpret_cast<long>(number));
}

// Posts from several threads, each numbered while its post holds an outside lock: the script
// thread must run them in exactly that order.
TEST(Threads, CallbacksRunInPostingOrderFromAnyThread) {
  NuvThread self = NuvThreadGetCurrent();
  EXPECT_EQ(NuvThreadGetCurrent(), self);
  OrderLog log;
  std::mutex numbering;
  long next = 0;
  constexpr int kPosters = 4, kPostsEach = 500;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPostsEach; ++i) {
        std::lock_guard<std::mutex> guard(numbering);
        ASSERT_EQ(NuvThreadPostCallback(self, recordNumber, &log, reinterpret_cast<void*>(next),
                                        nullptr, nullptr),
                  0);
        ++next;
      }
    });
  }
  ASSERT_TRUE(iterateUntil([&] { return log.seen.size() == kPosters * kPostsEach; }));
  for (auto& poster : posters) poster.join();
  for (long i = 0; i < static_cast<long>(log.seen.size()); ++i) ASSERT_EQ(log.seen[i], i);
  EXPECT_EQ(nuvThreadPendingCount(self), 0u);
}

TEST(Threads, PostWakesAThreadWaitingInItsLoop) {
  NuvThread self = NuvThreadGetCurrent();
  OrderLog log;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NuvThreadPostCallback(self, recordNumber, &log, reinterpret_cast<void*>(7), nullptr, nullptr);
  });
  // Blocks until something happens: only the post can end the wait.
  while (log.seen.empty()) g_main_context_iteration(nuvThreadContext(), TRUE);
  poster.join();
  EXPECT_EQ(log.seen, std::vector<long>{7});
}

struct Chain {
  NuvThread thread;
  std::vector<int> ran;
};

void second(void* chain, void*, void*, void*) { static_cast<Chain*>(chain)->ran.push_back(2); }
void first(void* chain, void*, void*, void*) {
  auto* c = static_cast<Chain*>(chain);
  c->ran.push_back(1);
  NuvThreadPostCallback(c->thread, second, chain, nullptr, nullptr, nullptr);
}

TEST(Threads, CallbackPostedWhileRunningWaitsForTheNextIteration) {
  Chain chain{NuvThreadGetCurrent(), {}};
  ASSERT_EQ(NuvThreadPostCallback(chain.thread, first, &chain, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(iterateUntil([&] { return !chain.ran.empty(); }));
  EXPECT_EQ(chain.ran, std::vector<int>{1});
  EXPECT_EQ(nuvThreadPendingCount(chain.thread), 1u);
  ASSERT_TRUE(iterateUntil([&] { return chain.ran.size() == 2; }));
}

void third(void* chain, void*, void*, void*) { static_cast<Chain*>(chain)->ran.push_back(3); }
void nested(void* chain, void*, void*, void*) {
  auto* c = static_cast<Chain*>(chain);
  NuvThreadPostCallback(c->thread, second, chain, nullptr, nullptr, nullptr);
  c->ran.push_back(iterateUntil([&] { return c->ran.size() == 2; }) ? 1 : 0);
}

// A callback that waits in a nested loop for a callback posted after it (a page calling back
// while the script waits for the page's answer) sees it run, after the callback queued behind
// itself: posting order holds also inside the nested loop.
TEST(Threads, CallbackWaitingInANestedLoopSeesLaterPostsRunInOrder) {
  Chain chain{NuvThreadGetCurrent(), {}};
  ASSERT_EQ(NuvThreadPostCallback(chain.thread, nested, &chain, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(NuvThreadPostCallback(chain.thread, third, &chain, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(iterateUntil([&] { return chain.ran.size() == 3; }));
  EXPECT_EQ(chain.ran, (std::vector<int>{3, 2, 1}));
}

void noteThread(void* where, void*, void*, void*) {
  static_cast<std::atomic<std::thread::id>*>(where)->store(std::this_thread::get_id());
}

// A worker gets a context of its own: callbacks posted to it run there, not on the main thread;
// once it has ended, posts to it fail.
TEST(Threads, WorkerThreadsRunTheirOwnCallbacksAndRefusePostsOnceEnded) {
  std::atomic<NuvThread> worker{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<std::thread::id> ranOn{};
  std::thread thread([&] {
    EXPECT_NE(nuvThreadContext(), g_main_context_default());
    worker = NuvThreadGetCurrent();
    while (!stop) g_main_context_iteration(nuvThreadContext(), FALSE), std::this_thread::yield();
  });
  while (!worker) std::this_thread::yield();
  ASSERT_EQ(NuvThreadPostCallback(worker, noteThread, &ranOn, nullptr, nullptr, nullptr), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ranOn.load() == std::thread::id() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  const std::thread::id workerId = thread.get_id();
  stop = true;
  thread.join();
  EXPECT_EQ(ranOn.load(), workerId);

  EXPECT_EQ(NuvThreadPostCallback(worker, noteThread, &ranOn, nullptr, nullptr, nullptr), ESRCH);
  EXPECT_EQ(nuvThreadPendingCount(worker), 0u);
  EXPECT_EQ(NuvThreadPostCallback(NuvThreadGetCurrent(), nullptr, nullptr, nullptr, nullptr,
                                  nullptr),
            EINVAL);
}

}  // namespace
