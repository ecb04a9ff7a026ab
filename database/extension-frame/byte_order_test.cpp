#include "database/extension-frame/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Ten distinct bytes with a guard byte before and after the words under test.
std::vector<unsigned char> sample() { return {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE}; }

TEST(SwapWords, CountZeroOrNegativeChangesNothing) {
  for (int count : {0, -1, -1000}) {
    auto bytes = sample();
    swapWords32(bytes.data() + 1, count);
    swapWords16(bytes.data() + 1, count);
    EXPECT_EQ(bytes, sample()) << "count " << count;
  }
}

TEST(SwapWords, ReversesEachWordAndTouchesNothingElse) {
  // Starting one byte into the block: the words are not aligned.
  auto bytes = sample();
  swapWords32(bytes.data() + 1, 2);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0xEE, 4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 0xEE}));

  bytes = sample();
  swapWords16(bytes.data() + 1, 5);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0xEE, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 0xEE}));
}

TEST(SwapWords, TwiceRestores) {
  auto bytes = sample();
  swapWords32(bytes.data() + 1, 2);
  swapWords32(bytes.data() + 1, 2);
  EXPECT_EQ(bytes, sample());
  swapWords16(bytes.data() + 1, 5);
  swapWords16(bytes.data() + 1, 5);
  EXPECT_EQ(bytes, sample());
}

TEST(SwapWords, BigEndianFileWordToHostValue) {
  // The size word of an atom as a file holds it: 0x00000010, most significant byte first.
  std::array<unsigned char, 8> header = {0, 0, 0, 0x10, 'R', 'A', 'W', '@'};
  swapWords32(header.data(), kHostIsLittleEndian ? 2 : 0);
  uint32_t words[2];
  std::memcpy(words, header.data(), sizeof words);
  EXPECT_EQ(words[0], 16u);
  EXPECT_EQ(words[1], 0x52415740u);
  EXPECT_EQ(loadBig32("\x58\x44\x42\x40"), 0x58444240u);
}

TEST(SwapFloat64, ReversesTheEightBytes) {
  double value = 1.5;  // 0x3FF8000000000000
  unsigned char expected[8] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};
  unsigned char bytes[9] = {};
  std::memcpy(bytes + 1, &value, sizeof value);  // unaligned
  swapFloat64(bytes + 1);
  if (kHostIsLittleEndian) {
    EXPECT_EQ(std::memcmp(bytes + 1, expected, 8), 0);
  }
  swapFloat64(bytes + 1);
  double back;
  std::memcpy(&back, bytes + 1, sizeof back);
  EXPECT_EQ(back, 1.5);
}

}  // namespace
