// Words found by their text without making strings of them: an open-addressing table of
// positions into a list of words that its user keeps, hashed with FNV-1a over the UTF-16 code
// units and kept at most half full. Used by Nuv.Postings and Nuv.words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class WordTable {
 public:
  // The position of `word` in the user's list, where `wordAt(position)` gives the word at a
  // position; when the word is not there yet, `next` is recorded as its position and returned
  // (the user then stores it there).
  template <typename WordAt>
  uint32_t findOrAdd(std::u16string_view word, uint32_t next, WordAt&& wordAt) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint32_t hash = hashOf(word);
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].position != kEmpty) {
      if (slots_[at].hash == hash && wordAt(slots_[at].position) == word) {
        return slots_[at].position;
      }
      at = (at + 1) & mask;
    }
    slots_[at] = {hash, next};
    ++count_;
    return next;
  }
  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    uint32_t hash;
    uint32_t position = kEmpty;
  };
  static uint32_t hashOf(std::u16string_view word) {
    uint32_t h = 2166136261u;
    for (char16_t c : word) h = (h ^ c) * 16777619u;
    return h;
  }
  void grow() {
    std::vector<Slot> old(std::max<size_t>(256, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      size_t at = slot.hash & mask;
      while (slots_[at].position != kEmpty) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};
