// Page layout, sizes, keys and byte order of index pages, on buffers alone.
#include "database/btree/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace btree {
namespace {

using Bytes = std::vector<unsigned char>;

// Each row's page size is the 12-byte header plus 2*order+1 entries, with the order as large as
// the default size allows. The primary row gives 12 + 83*12 = 1008 (order 41). The non-unique
// integer row gives 12 + 9*96 = 876 (order 4), where 96 is 12 fixed bytes, the 4-byte key and 20
// four-byte identifiers.
TEST(PageSize, WorkedSizes) {
  struct Case {
    const char* name;
    int defaultSize, pageEntries, keySize;
    bool unique;
    int pageSize, overflowEntries;
  } cases[] = {
      {"primary", 1024, 20, 4, true, 1008, 60},
      {"integer", 1024, 20, 4, false, 876, 60},
      {"number", 1024, 20, 8, false, 912, 60},
      {"string 64", 1024, 20, 64, false, 792, 60},
      {"string 1024", 1024, 20, 1024, false, 12 + 5 * 1116, 60},
      {"tiny unique", 72, 20, 4, true, 72, 14},
  };
  for (const Case& c : cases) {
    int overflowEntries = 60;
    // overflowEntries goes in as 60 and may come back lower: the tiny 72-byte page lowers it to
    // 14, while every 1024-byte row keeps 60.
    EXPECT_EQ(calculatePageSize(c.defaultSize, c.pageEntries, c.keySize, c.unique, &overflowEntries), c.pageSize) << c.name;
    EXPECT_EQ(overflowEntries, c.overflowEntries) << c.name;
  }
  int overflowEntries = 60;
  // With a 20000-byte key, the minimum of five non-unique entries takes 12 + 5*20092 bytes, which
  // is beyond a 16-bit size, so the result is 0.
  EXPECT_EQ(calculatePageSize(1024, 20, 20000, false, &overflowEntries), 0) << "five entries need more than 16 bits";
}

TEST(NodePage, GeometryOfNewPages) {
  struct Case {
    KeyKind kind;
    bool unique;
    int pageSize, keySize, flags, entrySize, slots, order;
  } cases[] = {
      {KeyKind::kInteger, true, 1008, 4, 49, 12, 83, 41},
      {KeyKind::kInteger, false, 876, 4, 33, 96, 9, 4},
      {KeyKind::kNumber, false, 912, 8, 129, 100, 9, 4},
      {KeyKind::kString, false, 792, 61, 65, 156, 5, 2},  // key size rounded to 64
      {KeyKind::kString, true, 792, 64, 81, 72, 10, 4},
  };
  for (const Case& c : cases) {
    Bytes buffer(size_t(c.pageSize), 0);
    initNodePage(buffer.data(), c.pageSize, c.kind, c.unique, c.keySize, 20);
    NodePage page(buffer.data());
    // Each flags value is the 1 that every new page carries, plus one key-kind bit (32 integer,
    // 128 number, 64 string), plus 16 on unique pages.
    EXPECT_EQ(page.flags(), c.flags);
    EXPECT_EQ(page.entrySize(), c.entrySize);
    // The slot count is 2*order+1: 83 slots for order 41, 9 for order 4 and 5 for order 2.
    EXPECT_EQ((c.pageSize - kNodeHeaderSize) / page.entrySize(), c.slots);
    EXPECT_EQ(page.order(), c.order);
    EXPECT_EQ(page.idsPerEntry(), 20);
    EXPECT_TRUE(checkNodePage(buffer.data(), buffer.size(), c.pageSize));
  }
}

TEST(OverflowPage, GeometryOfNewPages) {
  for (auto [pageSize, entries] : {std::pair{1008, 4}, std::pair{876, 3}}) {
    Bytes buffer(size_t(pageSize), 0);
    initOverflowPage(buffer.data(), pageSize, 60);
    OverflowPage page(buffer.data());
    EXPECT_EQ(load16(buffer.data()), kOverflowPage);
    // The header records an entry size of 248 for 60 identifiers, so 1008 bytes hold 4 entries and
    // 876 bytes hold 3.
    EXPECT_EQ(load16(buffer.data() + kOverflowEntrySize), 248);
    EXPECT_EQ(page.count(), entries);
    EXPECT_EQ(page.firstFree(), 0);
    // A new page reports entry 0 as free; once every entry has a nonzero first identifier, none is
    // free and firstFree gives -1.
    for (int j = 0; j < entries; ++j) page.setId(j, 0, j + 1);
    EXPECT_EQ(page.firstFree(), -1) << "full once every entry has a first identifier";
  }
}

// A unique integer page of order 2 holding keys -5 and 7.
Bytes smallIntegerPage() {
  // Five 12-byte unique-integer slots after the 12-byte header give order 2, the smallest order
  // the size tests produce.
  int pageSize = 12 + 5 * 12;
  Bytes buffer(size_t(pageSize), 0);
  initNodePage(buffer.data(), pageSize, KeyKind::kInteger, true, 4, 3);
  NodePage page(buffer.data());
  KeyValue key{KeyKind::kInteger, -5};
  insertEntryGap(page, 0);
  storeEntryKey(page, 0, key);
  page.setId(0, 0x01020304);
  key.integer = 7;
  insertEntryGap(page, 1);
  storeEntryKey(page, 1, key);
  page.setId(1, 9);
  // insertEntryGap raises the count, so after two inserts slot 2 is the right-most child slot, and
  // only its child word is set.
  page.setChild(2, 0x0A0B0C0D);
  return buffer;
}

TEST(PageOrder, BigEndianBytesAndBack) {
  Bytes buffer = smallIntegerPage();
  Bytes host = buffer;
  ASSERT_TRUE(pageToFileOrder(buffer.data(), buffer.size(), int(buffer.size()), 0));
  // Flags 0 make the file big-endian, so every 16-bit header field and 32-bit slot word appears
  // high byte first. The key -5 becomes FF FF FF FB, and the header reads flags 49, count 2, order
  // 2, entry size 12, key size 4 and 3 identifiers.
  Bytes expected = {0, 49, 0, 2, 0, 2, 0, 12, 0, 4, 0, 3,             // header
                    0, 0, 0, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFB,  // child, id, key -5
                    0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 7,              // key 7
                    0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0};  // right-most child
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(expected.size())), expected);
  ASSERT_TRUE(pageToHostOrder(buffer.data(), buffer.size(), int(buffer.size()), 0));
  EXPECT_EQ(buffer, host);
  // Converting to a little-endian file changes nothing, so these expectations presume a
  // little-endian host.
  ASSERT_TRUE(pageToFileOrder(buffer.data(), buffer.size(), int(buffer.size()), kIndexLittleEndian));
  EXPECT_EQ(buffer, host) << "a little-endian file holds host order";
}

TEST(PageOrder, NumberKeyBytesInEveryOrder) {
  struct Case {
    int32_t indexFlags;
    Bytes key;  // 1.5 = 0x3FF8000000000000
  } cases[] = {
      {0, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {kIndexFloatWords, {0, 0, 0, 0, 0x3F, 0xF8, 0, 0}},
      {kIndexLittleEndian, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {kIndexLittleEndian | kIndexFloatWords, {0, 0, 0, 0, 0x3F, 0xF8, 0, 0}},
  };
  for (const Case& c : cases) {
    int pageSize = 12 + 5 * 16;
    Bytes buffer(size_t(pageSize), 0);
    initNodePage(buffer.data(), pageSize, KeyKind::kNumber, true, 8, 1);
    NodePage page(buffer.data());
    insertEntryGap(page, 0);
    storeEntryKey(page, 0, KeyValue{KeyKind::kNumber, 0, 1.5});
    Bytes host = buffer;
    ASSERT_TRUE(pageToFileOrder(buffer.data(), buffer.size(), pageSize, c.indexFlags));
    // The key sits after slot 0's child and identifier words, at bytes 20 to 27 of the page. With
    // both flags set, word order wins, because convertFloat tests floatWords before swap.
    EXPECT_EQ(Bytes(buffer.begin() + 12 + 8, buffer.begin() + 12 + 16), c.key) << c.indexFlags;
    ASSERT_TRUE(pageToHostOrder(buffer.data(), buffer.size(), pageSize, c.indexFlags));
    EXPECT_EQ(buffer, host) << "read back, flags " << c.indexFlags;
  }
}

TEST(PageOrder, DamagedPagesAreRefused) {
  // Each case damages one big-endian header field of a valid page (in file order).
  struct Case {
    const char* name;
    int offset;
    uint16_t value;
  } cases[] = {
      {"no kind", kNodeFlags, 0},
      {"leaf and branch", kNodeFlags, 1 | 2 | 16 | 32},
      {"two key kinds", kNodeFlags, 1 | 16 | 32 | 64},
      {"free page", kNodeFlags, 8},
      {"count beyond 2t-1", kNodeCount, 4},
      {"count beyond the buffer", kNodeCount, 0xFFFF},
      {"order of another page size", kNodeOrder, 40},
      {"order 0", kNodeOrder, 0},
      {"entry size", kNodeEntrySize, 13},
      {"key size", kNodeKeySize, 8},
  };
  // Order 2 allows at most 3 keys, so a count of 4 must be refused; an order of 40 does not fit a
  // 72-byte page.
  for (const Case& c : cases) {
    Bytes buffer = smallIntegerPage();
    ASSERT_TRUE(pageToFileOrder(buffer.data(), buffer.size(), int(buffer.size()), 0));
    // The page is in big-endian file order here, so the damaged value is stored high byte first.
    buffer[size_t(c.offset)] = uint8_t(c.value >> 8);
    buffer[size_t(c.offset) + 1] = uint8_t(c.value);
    EXPECT_FALSE(pageToHostOrder(buffer.data(), buffer.size(), int(buffer.size()), 0)) << c.name;
  }
  Bytes overflow(100, 0);
  initOverflowPage(overflow.data(), 100, 3);
  // store16 writes the count in host order, which a little-endian file reads unchanged; 9 entries
  // overrun the 100-byte page.
  store16(overflow.data() + kOverflowCount, 9);
  EXPECT_FALSE(pageToHostOrder(overflow.data(), overflow.size(), 100, kIndexLittleEndian))
      << "overflow entries beyond the page";
  // A 4-byte capacity is below the node header, so pageToHostOrder refuses the buffer before it
  // reads the flags.
  EXPECT_FALSE(pageToHostOrder(overflow.data(), 4, 100, kIndexLittleEndian)) << "buffer below a header";
}

TEST(Keys, Comparisons) {
  Bytes buffer = smallIntegerPage();
  NodePage page(buffer.data());
  KeyValue most{KeyKind::kInteger, std::numeric_limits<int32_t>::max()};
  KeyValue least{KeyKind::kInteger, std::numeric_limits<int32_t>::min()};
  // The differences -5 minus INT32_MAX and 7 minus INT32_MIN do not fit in 32 bits, so these
  // checks pass only when keys are compared by value.
  EXPECT_LT(compareEntryKey(page, 0, most), 0) << "opposite signs order by sign";
  EXPECT_GT(compareEntryKey(page, 1, least), 0);
  EXPECT_EQ(findKeyPosition(page, KeyValue{KeyKind::kInteger, 7}).position, 1);
  EXPECT_TRUE(findKeyPosition(page, KeyValue{KeyKind::kInteger, 7}).found);
  // Key 8 lies past both keys, so its position is 2, the right-most child's index.
  EXPECT_EQ(findKeyPosition(page, KeyValue{KeyKind::kInteger, 8}).position, 2);
  // The value 0 goes after slot 0 (-5); the value -9 goes before every key, which is reported as
  // -1.
  EXPECT_EQ(findInsertPosition(page, KeyValue{KeyKind::kInteger, 0}).last, 0);
  EXPECT_EQ(findInsertPosition(page, KeyValue{KeyKind::kInteger, -9}).last, -1);

  int pageSize = 12 + 5 * 16;
  Bytes numbers(size_t(pageSize), 0);
  initNodePage(numbers.data(), pageSize, KeyKind::kNumber, true, 8, 1);
  NodePage numberPage(numbers.data());
  insertEntryGap(numberPage, 0);
  storeEntryKey(numberPage, 0, KeyValue{KeyKind::kNumber, 0, 2.5});
  KeyValue nan{KeyKind::kNumber, 0, std::nan("")};
  // NaN compares equal to 2.5, yet findKeyPosition never reports it found and places it at 0.
  EXPECT_EQ(compareEntryKey(numberPage, 0, nan), 0) << "NaN compares equal";
  EXPECT_FALSE(findKeyPosition(numberPage, nan).found) << "and is never found";
  EXPECT_EQ(findKeyPosition(numberPage, nan).position, 0);

  int stringSize = 12 + 5 * 16;
  Bytes strings(size_t(stringSize), 0);
  initNodePage(strings.data(), stringSize, KeyKind::kString, true, 8, 1);
  NodePage stringPage(strings.data());
  insertEntryGap(stringPage, 0);
  storeEntryKey(stringPage, 0, KeyValue{KeyKind::kString, 0, 0, "abcdefghij"});
  // The page's key field is 8 bytes, so "abcdefghij" keeps its first 8 bytes with no terminator,
  // and any key sharing those 8 bytes compares equal.
  EXPECT_EQ(stringKeyLength(stringPage, 0), 8) << "cut to the field, without a NUL";
  EXPECT_EQ(compareEntryKey(stringPage, 0, KeyValue{KeyKind::kString, 0, 0, "abcdefghXY"}), 0)
      << "keys agreeing in the field are one key";
  // This byte lies just past slot 0's key field; a 10-byte string must not spill into it.
  EXPECT_EQ(stringPage.slot(0)[kUniqueKeyOffset + 8], 0) << "the next field stays untouched";
}

TEST(PageOperations, MovesTreatCountPlusOneSlots) {
  Bytes buffer = smallIntegerPage();
  NodePage page(buffer.data());
  // removeEntryAt shifts the later slots down by one, including the right-most child slot, so key
  // 7 becomes key 0 and the child of slot 2 becomes child 1.
  removeEntryAt(page, 0);
  EXPECT_EQ(page.count(), 1);
  EXPECT_EQ(load32(page.key(0)), 7);
  EXPECT_EQ(page.child(1), 0x0A0B0C0D) << "the right-most child moved down with the keys";
  removeEntryAt(page, 1);
  // With a count of 1, index 1 is the right-most child slot, so removing there moves nothing and
  // only lowers the count.
  EXPECT_EQ(page.count(), 0) << "removing at count only lowers it";

  Bytes left = smallIntegerPage(), right = smallIntegerPage();
  NodePage l(left.data()), r(right.data());
  removeEntryAt(r, 1);  // one key (-5), right-most child 0
  // appendEntries places the source's count+1 slots after the destination's keys, with the first
  // one landing on the destination's old right-most child slot: l goes from 2 keys to 3, with -5
  // as key 2.
  appendEntries(l, r);
  EXPECT_EQ(l.count(), 3);
  EXPECT_EQ(load32(l.key(2)), -5);
  EXPECT_EQ(l.child(2), 0) << "the source's first slot took the former right-most child slot";
}

}  // namespace
}  // namespace btree
