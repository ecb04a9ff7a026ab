// Identifier bitmaps: counting, listing and and/or/not of sets over 1,000,000 identifiers, in
// operations per second (one operation = the whole set).
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "database/results/bit_words.h"

namespace {

// Identifiers in every set run from 0 up to this bound, and each Set's bit words are sized from
// it.
constexpr int32_t kMaxID = 1000000;

struct Set {
  // A vector built with a count holds zero-valued words, so every Set, `target` included, starts
  // with no members.
  std::vector<uint32_t> words = std::vector<uint32_t>(wordsFor(kMaxID));
  BitSpan span() { return {words.data(), kMaxID}; }
};

// Each identifier from 0 to kMaxID is drawn on its own with probability `density`, so 0.5 gives
// about 500,000 members and 0.01 about 10,000.
Set randomSet(std::mt19937& random, double density) {
  Set set;
  std::bernoulli_distribution pick(density);
  for (int32_t id = 0; id <= kMaxID; ++id) {
    if (pick(random)) setBit(set.span(), id);
  }
  return set;
}

// Adding each result into a volatile variable keeps the compiler from dropping an operation whose
// result would otherwise go unused.
volatile int64_t sink;

template <typename Operation>
void measure(const char* name, Operation operation) {
  using Clock = std::chrono::steady_clock;
  int rounds = 0;
  auto start = Clock::now();
  double seconds = 0;
  // The loop runs at least once and stops after 0.5 s in all. For example, 2,000 rounds in 0.5 s
  // print 4,000 ops/s and 250.0 us/op.
  do {
    sink = sink + operation();
    ++rounds;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.5);
  std::printf("%-28s %10.0f ops/s  %8.1f us/op\n", name, rounds / seconds, seconds / rounds * 1e6);
}

}  // namespace

int main() {
  // The fixed seed gives the same two sets on every run, so figures can be compared between runs.
  std::mt19937 random(1);
  Set half = randomSet(random, 0.5);
  Set sparse = randomSet(random, 0.01);
  Set target;
  // There is room for kMaxID + 1 identifiers, as many as listBits is allowed to write.
  std::vector<int32_t> list(kMaxID + 1);
  std::printf("sets over %d identifiers: half set (%d members), sparse (%d members)\n", kMaxID,
              countBits(half.span()), countBits(sparse.span()));
  measure("count (half)", [&] { return countBits(half.span()); });
  measure("list (half)", [&] { return listBits(half.span(), list.data(), kMaxID + 1); });
  measure("list (sparse)", [&] { return listBits(sparse.span(), list.data(), kMaxID + 1); });
  // Returning a word of the output ties the sink to the result that was written.
  measure("and", [&] { andBits(target.span(), half.span(), sparse.span()); return target.words[7]; });
  measure("or", [&] { orBits(target.span(), half.span(), sparse.span()); return target.words[7]; });
  measure("not", [&] { notBits(target.span(), half.span()); return target.words[7]; });
  return 0;
}
