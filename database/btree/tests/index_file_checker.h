// An independent reader of index files for tests: decodes the header, every page and the free
// list straight from the bytes (it does not use the index code's own converters) and checks the
// tree's invariants:
// - header atom of 48 bytes and type "BTR@", file length 48 + k*pageSize;
// - keys in strict ascending order, within the bounds their parents set;
// - every page but the root between t-1 and 2t-1 keys, the root at most 2t-1; all leaves at one
//   depth; pages of one geometry and kind;
// - every identifier list packed: inline slots used at the front, a chain only behind full inline
//   slots, every chain entry but the last full, the last not empty, no identifier twice in a chain,
//   no chain fields without a chain;
// - every page of the file exactly once either a tree page, an overflow page whose used entries
//   all belong to chains (each entry to one chain), or a free page on the free list.
// Returns the content (keys in order with their identifiers) for comparison with a model.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace btree_test {

enum class Kind { kInteger, kNumber, kString };

// A decoded key: integer, number or the bytes of a string key (up to its NUL).
struct Key {
  int32_t integer = 0;
  double number = 0;
  std::string text;
};

inline int compareKeys(Kind kind, const Key& a, const Key& b) {
  switch (kind) {
    case Kind::kInteger: return a.integer < b.integer ? -1 : a.integer > b.integer;
    case Kind::kNumber: return a.number < b.number ? -1 : a.number > b.number;
    default: return a.text.compare(b.text) < 0 ? -1 : a.text.compare(b.text) > 0;
  }
}

struct Entry {
  Key key;
  std::vector<int32_t> ids;  // list order
};

struct CheckResult {
  std::string error;  // empty when the file is sound
  std::vector<Entry> entries;
  int height = 0;
  int pages = 0;
  int freePages = 0;
  int overflowPages = 0;
};

class IndexFileChecker {
 public:
  IndexFileChecker(const std::string& path, Kind kind) : kind_(kind) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  CheckResult run() {
    try {
      check();
    } catch (const std::string& error) {
      result_.error = error;
    }
    return result_;
  }

 private:
  static constexpr int kHeader = 48;

  [[noreturn]] void fail(const std::string& what) { throw what; }
  void expect(bool condition, const std::string& what) {
    if (!condition) fail(what);
  }

  const unsigned char* at(int64_t offset, int64_t size) {
    expect(offset >= 0 && offset + size <= int64_t(bytes_.size()), "read beyond the file at " + std::to_string(offset));
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
  }
  uint32_t big32(int64_t offset) {
    const unsigned char* p = at(offset, 4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  uint32_t word32(int64_t offset) {
    const unsigned char* p = at(offset, 4);
    return little_ ? uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0] : big32(offset);
  }
  int32_t int32(int64_t offset) { return int32_t(word32(offset)); }
  int word16(int64_t offset) {
    const unsigned char* p = at(offset, 2);
    return little_ ? p[1] << 8 | p[0] : p[0] << 8 | p[1];
  }
  double float64(int64_t offset) {
    uint64_t bits;
    if (floatWords_) {
      bits = uint64_t(big32(offset + 4)) << 32 | big32(offset);
    } else {
      uint64_t high = word32(offset + (little_ ? 4 : 0));
      uint64_t low = word32(offset + (little_ ? 0 : 4));
      bits = high << 32 | low;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  int pageNumber(int64_t offset) {
    expect(offset >= kHeader && (offset - kHeader) % pageSize_ == 0 && offset < int64_t(bytes_.size()),
           "not a page offset: " + std::to_string(offset));
    return int((offset - kHeader) / pageSize_);
  }
  void claim(int64_t offset, const char* as) {
    int n = pageNumber(offset);
    expect(owner_[n].empty(), "page " + std::to_string(offset) + " is " + owner_[n] + " and " + as);
    owner_[n] = as;
  }

  void check() {
    expect(bytes_.size() >= kHeader, "no header");
    expect(big32(0) == 48 && big32(4) == 0x42545240, "bad header atom");
    int32_t flags = int32_t(big32(8));
    little_ = flags & 4;
    floatWords_ = flags & 256;
    unique_ = flags & 1;
    pageSize_ = int32_t(big32(28));
    int32_t root = int32_t(big32(36)), free = int32_t(big32(40)), overflow = int32_t(big32(44));
    expect(pageSize_ > 12 && (int64_t(bytes_.size()) - kHeader) % pageSize_ == 0, "file length");
    owner_.assign((bytes_.size() - kHeader) / pageSize_, "");
    result_.pages = int(owner_.size());

    Key none;
    int leafDepth = -1;
    walk(root, 1, nullptr, nullptr, true, &leafDepth);
    result_.height = leafDepth;

    for (int64_t page = free, n = 0; page != -1; ++n) {
      expect(n <= int64_t(owner_.size()), "free list cycle");
      claim(page, "free");
      expect(word16(page) == 8 && word16(page + 2) == 0, "free page flags at " + std::to_string(page));
      page = int32(page + 4);
      ++result_.freePages;
    }
    for (auto& [offset, used] : overflowEntries_) {
      for (int j = 0; j < int(used.size()); ++j) {
        bool inUse = int32(offset + 8 + j * overflowEntrySize_ + 8) != 0;
        expect(inUse == used[j], "overflow entry " + std::to_string(j) + " of page " + std::to_string(offset) +
                                     (inUse ? " in use but in no chain" : " in a chain but free"));
      }
    }
    if (overflow != -1) {
      expect(overflowEntries_.count(overflow), "current overflow page is not an overflow page in use");
    }
    for (size_t n = 0; n < owner_.size(); ++n) {
      expect(!owner_[n].empty(), "page " + std::to_string(kHeader + n * pageSize_) + " is lost");
    }
  }

  // Walks the subtree at `offset`; keys lie strictly between *low and *high (when given).
  void walk(int64_t offset, int depth, const Key* low, const Key* high, bool isRoot, int* leafDepth) {
    expect(depth < 64, "tree too deep");
    claim(offset, "node");
    int flags = word16(offset), count = word16(offset + 2), order = word16(offset + 4);
    int entrySize = word16(offset + 6), keySize = word16(offset + 8), ids = word16(offset + 10);
    std::string where = "page " + std::to_string(offset);
    bool leaf = flags & 1, branch = flags & 2;
    expect(leaf != branch, where + ": leaf/branch flags");
    expect(((flags & 16) != 0) == unique_, where + ": unique flag");
    int kindBit = kind_ == Kind::kInteger ? 32 : kind_ == Kind::kString ? 64 : 128;
    expect((flags & 0xE0) == kindBit, where + ": key kind");
    if (geometry_.empty()) geometry_ = {order, entrySize, keySize, ids};
    expect(geometry_ == std::vector<int>{order, entrySize, keySize, ids}, where + ": geometry");
    expect(count <= 2 * order - 1, where + ": too many keys");
    expect(isRoot || count >= order - 1, where + ": too few keys (" + std::to_string(count) + ")");
    if (leaf) {
      if (*leafDepth < 0) *leafDepth = depth;
      expect(*leafDepth == depth, where + ": leaves at different depths");
    }
    int keyOffset = unique_ ? 8 : 12;
    std::vector<Key> keys(count);
    for (int i = 0; i < count; ++i) {
      int64_t slot = offset + 12 + int64_t(i) * entrySize;
      Key& key = keys[i];
      if (kind_ == Kind::kInteger) key.integer = int32(slot + keyOffset);
      if (kind_ == Kind::kNumber) key.number = float64(slot + keyOffset);
      if (kind_ == Kind::kString) {
        const char* text = reinterpret_cast<const char*>(at(slot + keyOffset, keySize));
        key.text.assign(text, strnlen(text, size_t(keySize)));
      }
      if (i > 0) expect(compareKeys(kind_, keys[i - 1], key) < 0, where + ": keys out of order");
      if (low) expect(compareKeys(kind_, *low, key) < 0, where + ": key below its parent's bound");
      if (high) expect(compareKeys(kind_, key, *high) < 0, where + ": key above its parent's bound");
    }
    for (int i = 0; i <= count; ++i) {
      int64_t slot = offset + 12 + int64_t(i) * entrySize;
      if (branch) {
        walk(int32(slot), depth + 1, i > 0 ? &keys[i - 1] : low, i < count ? &keys[i] : high, false, leafDepth);
      } else {
        expect(int32(slot) == 0, where + ": leaf with a child");
      }
      if (i == count) break;
      Entry entry{keys[i], {}};
      if (unique_) {
        entry.ids.push_back(int32(slot + 4));
      } else {
        readList(slot, keyOffset + keySize, ids, &entry.ids, where);
      }
      result_.entries.push_back(std::move(entry));
    }
  }

  void readList(int64_t slot, int idsOffset, int inlineCount, std::vector<int32_t>* list, const std::string& where) {
    bool sawEmpty = false;
    for (int j = 0; j < inlineCount; ++j) {
      int32_t id = int32(slot + idsOffset + 4 * j);
      if (id == 0) {
        sawEmpty = true;
      } else {
        expect(!sawEmpty, where + ": inline identifiers not packed");
        list->push_back(id);
      }
    }
    int32_t page = int32(slot + 4), entry = int32(slot + 8);
    if (page == 0) {
      expect(entry == 0, where + ": chain slot without a chain");
      return;
    }
    expect(!sawEmpty, where + ": chain behind free inline slots");
    std::set<int32_t> chain;
    for (int64_t n = 0;; ++n) {
      expect(n < int64_t(bytes_.size()), "chain cycle");
      visitOverflowPage(page);
      std::string at = "overflow " + std::to_string(page) + "/" + std::to_string(entry);
      expect(entry >= 0 && entry < int(overflowEntries_[page].size()), at + ": entry beyond page");
      expect(!overflowEntries_[page][entry], at + ": entry in two chains");
      overflowEntries_[page][entry] = true;
      int64_t base = page + 8 + int64_t(entry) * overflowEntrySize_;
      int used = 0;
      for (int k = 0; k < overflowIds_; ++k) {
        int32_t id = int32(base + 8 + 4 * k);
        if (id == 0) break;
        expect(chain.insert(id).second, at + ": identifier twice in a chain");
        list->push_back(id);
        ++used;
      }
      for (int k = used; k < overflowIds_; ++k) expect(int32(base + 8 + 4 * k) == 0, at + ": not packed");
      int32_t next = int32(base);
      expect(used >= 1, at + ": empty chain entry");
      if (next == 0) break;
      expect(used == overflowIds_, at + ": chain entry not full before the end");
      page = next;
      entry = int32(base + 4) & 0xFFFF;
    }
  }

  void visitOverflowPage(int64_t page) {
    if (overflowEntries_.count(page)) return;
    claim(page, "overflow");
    expect(word16(page) == 4, "overflow page flags at " + std::to_string(page));
    int count = word16(page + 2);
    overflowEntrySize_ = word16(page + 4);
    overflowIds_ = word16(page + 6);
    expect(overflowEntrySize_ == 8 + 4 * overflowIds_ && 8 + count * overflowEntrySize_ <= pageSize_,
           "overflow page geometry");
    overflowEntries_[page].assign(count, false);
    ++result_.overflowPages;
  }

  Kind kind_;
  std::string bytes_;
  bool little_ = false, floatWords_ = false, unique_ = false;
  int32_t pageSize_ = 0;
  std::vector<std::string> owner_;
  std::vector<int> geometry_;
  std::map<int64_t, std::vector<bool>> overflowEntries_;
  int overflowEntrySize_ = 0, overflowIds_ = 0;
  CheckResult result_;
};

}  // namespace btree_test
