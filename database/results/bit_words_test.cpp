// Set algebra, counting and listing of bit blocks against a reference model (one bool per
// identifier), over many random sets of different sizes, plus the boundary cases of the last word.
#include "database/results/bit_words.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A bit block of a bitmap, with the bool-per-identifier model of its members beside it.
struct ModelSet {
  explicit ModelSet(int32_t maxID) : maxID(maxID), words(wordsFor(maxID) + 2, 0), members(maxID + 1) {}
  BitSpan span() { return {words.data(), maxID}; }
  void add(int32_t id) {
    setBit(span(), id);
    members[id] = true;
  }
  std::vector<int32_t> listed() const {
    std::vector<int32_t> ids;
    for (int32_t id = 0; id <= maxID; ++id) {
      if (members[id]) ids.push_back(id);
    }
    return ids;
  }
  int32_t maxID;
  std::vector<uint32_t> words;  // two spare words: nothing may be written beyond the span
  std::vector<bool> members;
};

ModelSet randomSet(std::mt19937& random, int32_t maxID, double density) {
  ModelSet set(maxID);
  std::bernoulli_distribution pick(density);
  for (int32_t id = 0; id <= maxID; ++id) {
    if (pick(random)) set.add(id);
  }
  return set;
}

int32_t randomMaxID(std::mt19937& random) {
  // Sizes around word boundaries are the interesting ones; some are large.
  static const int32_t kSizes[] = {0, 1, 30, 31, 32, 33, 63, 64, 65, 95, 96, 100, 127, 128, 1000, 4095, 4096, 40000};
  std::uniform_int_distribution<size_t> index(0, std::size(kSizes) - 1);
  return kSizes[index(random)];
}

void expectMatches(ModelSet& set, const char* what) {
  std::vector<int32_t> expected = set.listed();
  EXPECT_EQ(countBits(set.span()), static_cast<int32_t>(expected.size())) << what;
  std::vector<int32_t> listed(expected.size() + 1, -1);
  int32_t filled = listBits(set.span(), listed.data(), static_cast<int32_t>(listed.size()));
  listed.resize(filled);
  EXPECT_EQ(listed, expected) << what;
  for (int32_t id = 0; id <= set.maxID; ++id) ASSERT_EQ(testBit(set.span(), id), set.members[id]) << what << " id " << id;
  EXPECT_EQ(set.words[wordsFor(set.maxID)], 0u) << what << ": written beyond the block";
}

// Words beyond the operands' member bits may hold anything a file put there; they must not count.
void scribbleAboveMembers(std::mt19937& random, ModelSet& set) {
  int32_t last = wordsFor(set.maxID) - 1;
  set.words[last] |= ~memberMask(set.maxID, last) & random();
}

TEST(BitWords, AlgebraCountAndListAgreeWithModel) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> density(0.0, 1.0);
  for (int round = 0; round < 400; ++round) {
    ModelSet a = randomSet(random, randomMaxID(random), density(random));
    ModelSet b = randomSet(random, randomMaxID(random), density(random));
    scribbleAboveMembers(random, a);
    scribbleAboveMembers(random, b);
    expectMatches(a, "operand");

    int32_t targetMax = randomMaxID(random);
    ModelSet both(targetMax), either(targetMax), neither(targetMax);
    andBits(both.span(), a.span(), b.span());
    orBits(either.span(), a.span(), b.span());
    notBits(neither.span(), a.span());
    int32_t andWords = std::min({wordsFor(targetMax), wordsFor(a.maxID), wordsFor(b.maxID)});
    for (int32_t id = 0; id <= targetMax; ++id) {
      bool inA = id <= a.maxID && a.members[id];
      bool inB = id <= b.maxID && b.members[id];
      // and: only the words all three share are combined; the new target is zero beyond.
      both.members[id] = id / kBitsPerWord < andWords && inA && inB;
      // or: words reached by an operand are combined; beyond both the target stays empty.
      either.members[id] = inA || inB;
      neither.members[id] = !inA;
    }
    expectMatches(both, "and");
    expectMatches(either, "or");
    expectMatches(neither, "not");
  }
}

TEST(BitWords, CombiningInPlaceUsesTheOldWords) {
  std::mt19937 random(7);
  ModelSet a = randomSet(random, 1000, 0.5);
  ModelSet b = randomSet(random, 1000, 0.5);
  std::vector<bool> expected(1001);
  for (int32_t id = 0; id <= 1000; ++id) expected[id] = a.members[id] && b.members[id];
  andBits(a.span(), a.span(), b.span());
  a.members = expected;
  expectMatches(a, "a = a and b");
}

TEST(BitWords, LastWordBoundaries) {
  struct Case {
    int32_t maxID;
    int32_t id;  // a member at the top of the range
  };
  for (Case c : {Case{0, 0}, Case{31, 31}, Case{32, 32}, Case{64, 64}, Case{95, 95}, Case{96, 96}}) {
    ModelSet set(c.maxID);
    set.add(c.id);
    expectMatches(set, "top member");

    ModelSet empty(c.maxID), complement(c.maxID);
    notBits(complement.span(), empty.span());
    EXPECT_EQ(countBits(complement.span()), c.maxID + 1) << "not of an empty set, maxID " << c.maxID;
  }
}

TEST(BitWords, ListingStopsWhenTheListIsFull) {
  ModelSet set(200);
  for (int32_t id : {3, 40, 41, 150, 200}) set.add(id);
  int32_t out[3] = {-1, -1, -1};
  EXPECT_EQ(listBits(set.span(), out, 3), 3);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{3, 40, 41}));
}

// A complement leaves no bits above its maxID: when the set grows later it gains no identifiers.
TEST(BitWords, CombiningLeavesNothingAboveMaxID) {
  ModelSet empty(40);
  ModelSet complement(40);
  notBits(complement.span(), empty.span());
  BitSpan grown{complement.words.data(), 63};
  EXPECT_EQ(countBits(grown), 41);
  EXPECT_FALSE(testBit(grown, 41));
}

}  // namespace
