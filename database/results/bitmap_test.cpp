// Bitmap records: capacities, growth, and the bitmap file (its length, what is read back, what
// survives growth and reopening).
#include "database/results/bitmap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test a fresh temporary folder for bitmap files and removes it
// afterwards, so files from one test never reach another.
class BitmapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bitmap_test.XXXXXX";
    // mkdtemp fills in the X's of `pattern` in place; if it fails, the assertion stops the test
    // before `folder_` is used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }

  std::string path(const char* name) const { return folder_ + "/" + name; }

  // Reads the file straight from disk, so tests check the length and bytes the bitmap really
  // wrote, not its block in memory.
  static std::vector<unsigned char> contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& file, const std::vector<unsigned char>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  std::string folder_;
};

bool allZero(const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// A new set is a list; one grown past its limit has the capacity of its maximum.
BitmapOwner denseResult(int32_t maxID) {
  // Adding sparseLimit(maxID) + 1 identifiers passes the list limit, so the set gets a bit block;
  // removing them leaves it empty but dense. For maxID 100 the limit is 64, so 0 to 64 are added.
  BitmapOwner record = newResultBitmap(maxID);
  for (int32_t id = 0; id <= sparseLimit(maxID); ++id) EXPECT_EQ(addMember(*record, id), 0);
  for (int32_t id = 0; id <= sparseLimit(maxID); ++id) removeMember(*record, id);
  EXPECT_FALSE(isSparse(*record));
  return record;
}

TEST(ResultBitmap, CapacityAndGrowth) {
  BitmapOwner fresh = newResultBitmap(1000000);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(isSparse(*fresh)) << "no bit block for a new set";
  EXPECT_EQ(fresh->capacity, 0);
  EXPECT_EQ(fresh->handle, -1);
  // bytesFor(1000) = 128, and the next multiple of 32 strictly above it is 160.
  EXPECT_EQ(denseResult(1000)->capacity, 160);

  BitmapOwner small = denseResult(100);
  EXPECT_EQ(small->capacity, 32);
  setBit(bitSpan(*small), 100);
  // bytesFor(1000) = 128 exceeds the 32-byte block, so it grows to 160 and bytes 32 to 159 are
  // zeroed.
  ASSERT_EQ(adjustBitmap(*small, 1000), 0);
  EXPECT_EQ(small->capacity, 160);
  EXPECT_EQ(small->maxID, 1000);
  EXPECT_TRUE(testBit(bitSpan(*small), 100));
  EXPECT_TRUE(allZero(reinterpret_cast<unsigned char*>(small->bits) + 32, 128)) << "grown bytes are zero";

  // A smaller maximum drops nothing.
  ASSERT_EQ(adjustBitmap(*small, 10), 0);
  EXPECT_EQ(small->capacity, 160);
  EXPECT_EQ(small->maxID, 1000);
  EXPECT_TRUE(testBit(bitSpan(*small), 100));
}

TEST_F(BitmapFileTest, NewFileIsTheCapacityInZeros) {
  struct Case {
    int32_t maxID;
    size_t bytes;
  };
  // The file capacity is the next multiple of 4096 strictly above bytesFor(maxID): 32735 needs
  // 4092 bytes and gets 4096, while 32736 needs exactly 4096 and gets 8192.
  for (Case c : {Case{100, 4096}, Case{32735, 4096}, Case{32736, 8192}, Case{40000, 8192}}) {
    std::string file = path(("new-" + std::to_string(c.maxID)).c_str());
    BitmapOwner bitmap = openFileBitmap(c.maxID, file.c_str());
    ASSERT_TRUE(bitmap) << c.maxID;
    EXPECT_EQ(bitmap->capacity, static_cast<int32_t>(c.bytes));
    std::vector<unsigned char> bytes = contents(file);
    EXPECT_EQ(bytes.size(), c.bytes) << c.maxID;
    EXPECT_TRUE(allZero(bytes.data(), bytes.size()));
  }
}

TEST_F(BitmapFileTest, BitsSurviveCloseGrowthAndReopening) {
  std::string file = path("set");
  {
    BitmapOwner bitmap = openFileBitmap(100, file.c_str());
    ASSERT_TRUE(bitmap);
    // Identifiers 31 and 32 sit on either side of a word boundary.
    for (int32_t id : {0, 31, 32, 100}) setBit(bitSpan(*bitmap), id);
  }  // released: written back and closed
  EXPECT_EQ(contents(file).size(), 4096u);

  BitmapOwner bitmap = openFileBitmap(100, file.c_str());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(countBits(bitSpan(*bitmap)), 4);

  ASSERT_EQ(adjustBitmap(*bitmap, 40000), 0);  // beyond the capacity: grows through the file
  EXPECT_EQ(bitmap->capacity, 8192);
  // Growing a file-backed bitmap cuts the file to the new capacity and writes the whole block at
  // once.
  EXPECT_EQ(contents(file).size(), 8192u);
  setBit(bitSpan(*bitmap), 40000);
  // setBit only changes memory, so identifier 40000 reaches the file only through this flush.
  ASSERT_EQ(flushBitmap(*bitmap), 0);
  bitmap.reset();

  // fileCapacity(50000) is also 8192, so the file keeps its length and all five bits are read
  // back.
  BitmapOwner larger = openFileBitmap(50000, file.c_str());
  ASSERT_TRUE(larger);
  std::vector<int32_t> ids(8);
  ids.resize(listBits(bitSpan(*larger), ids.data(), 8));
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 31, 32, 100, 40000}));
}

TEST_F(BitmapFileTest, GrowthWithinTheCapacityOnlyMovesMaxID) {
  std::string file = path("within");
  BitmapOwner bitmap = openFileBitmap(100, file.c_str());
  ASSERT_TRUE(bitmap);
  // bytesFor(30000) = 3752 still fits in 4096 bytes, so nothing grows.
  ASSERT_EQ(adjustBitmap(*bitmap, 30000), 0);
  EXPECT_EQ(bitmap->capacity, 4096);
  EXPECT_EQ(bitmap->maxID, 30000);
}

// The file's own length is not trusted: it is made exactly the capacity before being read.
TEST_F(BitmapFileTest, ShortAndLongFilesAreMadeTheCapacity) {
  std::string shortFile = path("short");
  write(shortFile, {0x05, 0x00, 0x00, 0x00, 0x01});  // identifiers 0 and 2, then a stray byte
  BitmapOwner fromShort = openFileBitmap(100, shortFile.c_str());
  ASSERT_TRUE(fromShort);
  // The file is first grown to 4096 zero bytes and then read, so the byte after the first word
  // gives identifier 32.
  EXPECT_EQ(countBits(bitSpan(*fromShort)), 3);  // 0, 2, and 32 from the fifth byte
  EXPECT_EQ(contents(shortFile).size(), 4096u);

  std::string longFile = path("long");
  std::vector<unsigned char> bytes(10000, 0);
  bytes[0] = 0x02;     // identifier 1
  // The file is cut to 4096 bytes before being read, so this byte is never read.
  bytes[9999] = 0xFF;  // beyond the capacity
  write(longFile, bytes);
  BitmapOwner fromLong = openFileBitmap(100, longFile.c_str());
  ASSERT_TRUE(fromLong);
  EXPECT_EQ(countBits(bitSpan(*fromLong)), 1);
  EXPECT_EQ(contents(longFile).size(), 4096u);
}

TEST_F(BitmapFileTest, UnusablePathFailsWithTheCode) {
  errno = 0;
  EXPECT_FALSE(openFileBitmap(100, folder_.c_str()));  // a folder
  EXPECT_NE(errno, 0);
  errno = 0;
  // The parent folder does not exist, so opening fails and errno holds the platform's code rather
  // than the EIO fallback.
  EXPECT_FALSE(openFileBitmap(100, path("missing/set").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

TEST(BitmapRelease, AcceptsNullAndInMemoryRecords) {
  // A null record returns before anything is released.
  releaseBitmap(nullptr);
  BitmapOwner bitmap = newResultBitmap(5);
  EXPECT_EQ(flushBitmap(*bitmap), 0);  // nothing to write for an in-memory bitmap
}

}  // namespace
