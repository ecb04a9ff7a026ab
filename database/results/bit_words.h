// Identifier bit blocks, a 32-bit word at a time.
//
// Bit block (the bits of an identifier bitmap):
//   WORD    BITS   MEANING
//      i      32   identifiers 32i to 32i + 31; identifier x is bit (x mod 32) of word x / 32,
//                  counted from the least significant bit
// Words are in host byte order. A bitmap of maximum identifier maxID has wordsFor(maxID) words
// that matter; in the last of them only the bits of identifiers up to maxID are members.
//
// Every operation reads an operand's last word through its member mask, and the combining
// operations store into the target's last word through the target's mask. So bits above maxID
// never count as members, and the combining operations never leave any behind: a set that later
// grows (a larger maxID) gains no identifiers it was not given.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

constexpr int32_t kBitsPerWord = 32;

// A bit block and the largest identifier it covers. REQUIRES: maxID >= 0 and `words` holds at
// least wordsFor(maxID) words.
struct BitSpan {
  uint32_t* words;
  int32_t maxID;
};

// Words that hold identifiers 0 to maxID.
constexpr int32_t wordsFor(int32_t maxID) { return maxID / kBitsPerWord + 1; }

// The member bits of word `index` of a block covering 0 to maxID. REQUIRES: index <= maxID / 32.
constexpr uint32_t memberMask(int32_t maxID, int32_t index) {
  if (index < maxID / kBitsPerWord) return ~0u;
  int32_t lastBit = maxID % kBitsPerWord;
  return lastBit == kBitsPerWord - 1 ? ~0u : (1u << (lastBit + 1)) - 1;
}

inline uint32_t memberWord(const BitSpan& span, int32_t index) {
  return span.words[index] & memberMask(span.maxID, index);
}

inline void storeWord(const BitSpan& target, int32_t index, uint32_t value) {
  target.words[index] = value & memberMask(target.maxID, index);
}

inline bool testBit(const BitSpan& span, int32_t id) {
  return id >= 0 && id <= span.maxID && ((span.words[id / kBitsPerWord] >> (id % kBitsPerWord)) & 1u);
}

// REQUIRES: 0 <= id <= span.maxID.
inline void setBit(const BitSpan& span, int32_t id) {
  span.words[id / kBitsPerWord] |= 1u << (id % kBitsPerWord);
}
inline void clearBit(const BitSpan& span, int32_t id) {
  span.words[id / kBitsPerWord] &= ~(1u << (id % kBitsPerWord));
}

namespace bit_words_detail {

inline int32_t countWords(const uint32_t* words, int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += std::popcount(words[i]);
  return total;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop compiled for the processor's population-count instruction; the portable build
// counts through a library routine, several times slower.
__attribute__((target("popcnt"))) inline int32_t countWordsPopcnt(const uint32_t* words,
                                                                  int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += __builtin_popcount(words[i]);
  return total;
}

inline int32_t countWordsFast(const uint32_t* words, int32_t count) {
  static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
  return hasPopcnt ? countWordsPopcnt(words, count) : countWords(words, count);
}
#else
inline int32_t countWordsFast(const uint32_t* words, int32_t count) {
  return countWords(words, count);
}
#endif

}  // namespace bit_words_detail

// Members of the span.
inline int32_t countBits(const BitSpan& span) {
  int32_t last = wordsFor(span.maxID) - 1;
  return bit_words_detail::countWordsFast(span.words, last) +
         std::popcount(memberWord(span, last));
}

// Writes the members in ascending order to `out`, at most `capacity` of them; returns how many.
inline int32_t listBits(const BitSpan& span, int32_t* out, int32_t capacity) {
  int32_t words = wordsFor(span.maxID);
  int32_t filled = 0;
  for (int32_t i = 0; i < words && filled < capacity; ++i) {
    uint32_t word = memberWord(span, i);
    while (word != 0 && filled < capacity) {
      out[filled++] = i * kBitsPerWord + std::countr_zero(word);
      word &= word - 1;
    }
  }
  return filled;
}

// Words below this index are whole members; only the last word needs its mask.
constexpr int32_t wholeWords(const BitSpan& span) { return span.maxID / kBitsPerWord; }

// target = a AND b over the words all three share; the target's further words are left as they
// are. Any of the spans may be the same block.
inline void andBits(const BitSpan& target, const BitSpan& a, const BitSpan& b) {
  int32_t n = std::min({wordsFor(target.maxID), wordsFor(a.maxID), wordsFor(b.maxID)});
  int32_t whole = std::min({n, wholeWords(target), wholeWords(a), wholeWords(b)});
  for (int32_t i = 0; i < whole; ++i) target.words[i] = a.words[i] & b.words[i];
  for (int32_t i = whole; i < n; ++i) storeWord(target, i, memberWord(a, i) & memberWord(b, i));
}

// target = a OR b over the words shared with the target; where only one operand reaches, its
// words are copied. The target's words beyond both operands are left as they are.
inline void orBits(const BitSpan& target, const BitSpan& a, const BitSpan& b) {
  int32_t targetWords = wordsFor(target.maxID);
  int32_t na = std::min(wordsFor(a.maxID), targetWords);
  int32_t nb = std::min(wordsFor(b.maxID), targetWords);
  int32_t both = std::min(na, nb);
  int32_t whole = std::min({both, wholeWords(target), wholeWords(a), wholeWords(b)});
  for (int32_t i = 0; i < whole; ++i) target.words[i] = a.words[i] | b.words[i];
  for (int32_t i = whole; i < both; ++i) storeWord(target, i, memberWord(a, i) | memberWord(b, i));
  const BitSpan& longer = na > nb ? a : b;
  int32_t end = std::max(na, nb);
  whole = std::max(both, std::min({end, wholeWords(target), wholeWords(longer)}));
  for (int32_t i = both; i < whole; ++i) target.words[i] = longer.words[i];
  for (int32_t i = whole; i < end; ++i) storeWord(target, i, memberWord(longer, i));
}

// target = NOT a: every identifier up to the target's maxID that is not a member of a.
inline void notBits(const BitSpan& target, const BitSpan& a) {
  int32_t targetWords = wordsFor(target.maxID);
  int32_t n = std::min(wordsFor(a.maxID), targetWords);
  int32_t whole = std::min({n, wholeWords(target), wholeWords(a)});
  for (int32_t i = 0; i < whole; ++i) target.words[i] = ~a.words[i];
  for (int32_t i = whole; i < n; ++i) storeWord(target, i, ~memberWord(a, i));
  for (int32_t i = n; i < targetWords; ++i) storeWord(target, i, ~0u);
}
