#include "database/store/file_layer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/file_layer_test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    if (handle_ > 0) fileClose(handle_);
    std::filesystem::remove_all(folder_);
  }

  std::string path(const char* name = "file") { return folder_ + "/" + name; }

  void writeFile(const std::string& bytes, const char* name = "file") {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  std::string contents(const char* name = "file") {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool exists(const char* name = "file") { return std::filesystem::exists(path(name)); }

  // Opens `bytes` as the file under test (read-write).
  int32_t openWith(const std::string& bytes) {
    writeFile(bytes);
    handle_ = fileOpen(path().c_str(), kFileModeReadWrite);
    return handle_;
  }

  int32_t position() { return fileSeek(handle_, 0, kFromCurrent); }

  std::string folder_;
  int32_t handle_ = -1;
};

TEST_F(FileLayer, OpenModes) {
  struct {
    const char* name;
    int mode;
    bool existsBefore;
    bool opens;
    const char* contentAfter;  // nullptr: no file
  } cases[] = {
      {"read-write keeps", kFileModeReadWrite, true, true, "abc"},
      {"read-write does not create", kFileModeReadWrite, false, false, nullptr},
      {"create makes a missing file", kFileModeReadWrite | kFileModeCreate, false, true, ""},
      {"create keeps an existing one", kFileModeReadWrite | kFileModeCreate, true, true, "abc"},
      {"truncate empties", kFileModeReadWrite | kFileModeCreate | kFileModeTruncate, true, true, ""},
      {"write bit alone opens", 0x1, true, true, "abc"},
      {"read-only request fails", 0, true, false, "abc"},
      {"read-only with truncate leaves the file", kFileModeTruncate, true, false, "abc"},
      {"read-only with create makes nothing", kFileModeCreate, false, false, nullptr},
      {"read-only flag opens", kFileModeReadOnly, true, true, "abc"},
      {"read-only flag neither creates nor truncates",
       kFileModeReadOnly | kFileModeReadWrite | kFileModeCreate | kFileModeTruncate, false, false,
       nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path());
    if (c.existsBefore) writeFile("abc");
    errno = 0;
    int32_t handle = fileOpen(path().c_str(), c.mode);
    if (c.opens) {
      EXPECT_GT(handle, 2) << c.name;
    } else {
      EXPECT_EQ(handle, -1) << c.name;
      EXPECT_NE(errno, 0) << c.name << ": a failure leaves its code";
    }
    if (handle > 0) fileClose(handle);
    if (c.contentAfter) {
      EXPECT_EQ(contents(), c.contentAfter) << c.name;
    } else {
      EXPECT_FALSE(exists()) << c.name;
    }
  }
}

// A cut gives the file a new modification time even when its length stays 0: an empty file opened
// with kFileModeTruncate keeps its time (it is not cut), a file with bytes is cut.
TEST_F(FileLayer, TruncateCutsOnlyAFileWithBytes) {
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  struct {
    const char* bytes;
    bool cut;
  } cases[] = {{"", false}, {"abc", true}};
  for (const auto& c : cases) {
    writeFile(c.bytes);
    std::filesystem::last_write_time(path(), past);
    int32_t handle = fileOpen(path().c_str(), kFileModeReadWrite | kFileModeTruncate);
    ASSERT_GT(handle, 2) << c.bytes;
    EXPECT_EQ(fileSeek(handle, 0, kFromEnd), 0) << c.bytes;
    fileClose(handle);
    EXPECT_EQ(contents(), "") << c.bytes;
    EXPECT_EQ(std::filesystem::last_write_time(path()) != past, c.cut) << c.bytes;
  }
}

TEST_F(FileLayer, ReadOnlyHandleRefusesEveryChange) {
  writeFile("abc");
  int32_t handle = fileOpen(path().c_str(), kFileModeReadOnly);
  ASSERT_GT(handle, 2);
  char bytes[3] = {};
  EXPECT_EQ(fileRead(handle, bytes, 3), 3);
  errno = 0;
  EXPECT_EQ(fileWrite(handle, "xyz", 3), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(fileTruncate(handle, 1), -1);
  EXPECT_EQ(fileSeek(handle, 10, kFromStart), -1) << "a seek beyond the end would grow the file";
  fileClose(handle);
  EXPECT_EQ(contents(), "abc");
}

TEST_F(FileLayer, SeekFromEachOrigin) {
  ASSERT_GT(openWith("0123456789"), 0);
  EXPECT_EQ(fileSeek(handle_, 3, kFromStart), 3);
  EXPECT_EQ(fileSeek(handle_, 2, kFromCurrent), 5);
  EXPECT_EQ(fileSeek(handle_, -1, kFromCurrent), 4);
  EXPECT_EQ(fileSeek(handle_, 4, kFromEnd), 6);  // length - offset
  EXPECT_EQ(fileSeek(handle_, 0, kFromEnd), 10);
  char byte = 0;
  fileSeek(handle_, 7, kFromStart);
  ASSERT_EQ(fileRead(handle_, &byte, 1), 1);
  EXPECT_EQ(byte, '7');
}

TEST_F(FileLayer, SeekBeyondTheEndGrowsTheFile) {
  ASSERT_GT(openWith("abc"), 0);
  EXPECT_EQ(fileSeek(handle_, 5, kFromStart), 5);
  EXPECT_EQ(contents(), std::string("abc\0\0", 5));
  EXPECT_EQ(fileSeek(handle_, 2, kFromCurrent), 7);
  EXPECT_EQ(fileSeek(handle_, -1, kFromEnd), 8);  // one past the end
  EXPECT_EQ(contents().size(), 8u);
  ASSERT_EQ(fileWrite(handle_, "Z", 1), 1);
  EXPECT_EQ(contents(), std::string("abc\0\0\0\0\0Z", 9));
}

// The layer remembers each handle's position and a length the file has at least, so that most
// seeks make no system call: what it remembers must follow reads, writes, truncation and growth
// by another handle, or a seek would land elsewhere or cut the file.
TEST_F(FileLayer, RememberedPositionsFollowEveryOperation) {
  ASSERT_GT(openWith("abcdef"), 0);
  char bytes[4] = {};
  EXPECT_EQ(fileSeek(handle_, 4, kFromStart), 4);
  ASSERT_EQ(fileWrite(handle_, "XYZ", 3), 3);
  EXPECT_EQ(position(), 7);
  EXPECT_EQ(contents(), "abcdXYZ");
  EXPECT_EQ(fileSeek(handle_, 2, kFromStart), 2);
  ASSERT_EQ(fileRead(handle_, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "cd");
  EXPECT_EQ(fileSeek(handle_, -1, kFromCurrent), 3);
  ASSERT_EQ(fileRead(handle_, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "dXYZ");
  EXPECT_EQ(fileRead(handle_, bytes, 4), 0) << "at the end";
  EXPECT_EQ(position(), 7);

  // Another handle makes the file longer: a seek beyond the length this handle saw keeps it.
  std::ofstream(path(), std::ios::binary | std::ios::app) << "0123";
  EXPECT_EQ(fileSeek(handle_, 9, kFromStart), 9);
  EXPECT_EQ(contents(), "abcdXYZ0123");
  ASSERT_EQ(fileRead(handle_, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "23");

  // Truncation moves the position; a seek beyond the new length grows the file again.
  ASSERT_EQ(fileTruncate(handle_, 3), 0);
  EXPECT_EQ(position(), 3);
  EXPECT_EQ(fileSeek(handle_, 5, kFromStart), 5);
  EXPECT_EQ(contents(), std::string("abc\0\0", 5));
  EXPECT_EQ(fileSeek(handle_, 1, kFromStart), 1);
  ASSERT_EQ(fileWrite(handle_, "B", 1), 1);
  EXPECT_EQ(contents(), std::string("aBc\0\0", 5));

  // A handle closed and its number given to another file starts afresh.
  fileClose(handle_);
  writeFile("0123456789", "other");
  handle_ = fileOpen(path("other").c_str(), kFileModeReadWrite);
  ASSERT_GT(handle_, 0);
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(fileSeek(handle_, 8, kFromStart), 8);
  EXPECT_EQ(contents("other"), "0123456789");
  ASSERT_EQ(fileRead(handle_, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 2), "89");
}

TEST_F(FileLayer, FailedSeeksLeaveThePositionAndLength) {
  ASSERT_GT(openWith("0123456789"), 0);
  fileSeek(handle_, 4, kFromStart);
  struct {
    const char* name;
    int32_t offset;
    int origin;
  } cases[] = {
      {"negative from the start", -1, kFromStart},
      {"most negative", INT32_MIN, kFromStart},
      {"before the start from here", -5, kFromCurrent},
      {"before the start from the end", 11, kFromEnd},
      {"past 2^31 - 1 from here", INT32_MAX, kFromCurrent},
      {"origin 3", 0, 3},
      {"origin -1", 0, -1},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(fileSeek(handle_, c.offset, c.origin), -1) << c.name;
    EXPECT_EQ(errno, EINVAL) << c.name;
    EXPECT_EQ(position(), 4) << c.name;
    EXPECT_EQ(contents().size(), 10u) << c.name;
  }
}

TEST_F(FileLayer, ReadAndWriteCountWhatTheyTransfer) {
  ASSERT_GT(openWith("abcdef"), 0);
  char buffer[16] = {};
  fileSeek(handle_, 4, kFromStart);
  EXPECT_EQ(fileRead(handle_, buffer, 10), 2) << "short at the end of the file";
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(fileRead(handle_, buffer, 1), 0);
  EXPECT_EQ(fileRead(handle_, buffer, 0), 0);
  EXPECT_EQ(fileWrite(handle_, "XYZ", 3), 3);
  EXPECT_EQ(position(), 9);
  EXPECT_EQ(contents(), "abcdefXYZ");
  EXPECT_EQ(fileRead(12345, buffer, 4), 0) << "an error counts nothing";
  EXPECT_EQ(fileWrite(12345, buffer, 4), 0);
}

// Positioned transfers leave the handle's position alone, so that a seek-based access after them
// (the atom file's readData/writeData) still lands where it meant to.
TEST_F(FileLayer, PositionedTransfersKeepThePosition) {
  ASSERT_GT(openWith("abcdef"), 0);
  fileSeek(handle_, 1, kFromStart);
  char buffer[16] = {};
  EXPECT_EQ(fileReadAt(handle_, buffer, 2, 3), 2);
  EXPECT_EQ(std::string(buffer, 2), "de");
  EXPECT_EQ(fileReadAt(handle_, buffer, 10, 4), 2) << "short at the end of the file";
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(fileReadAt(handle_, buffer, 1, 6), 0) << "at the end";
  EXPECT_EQ(fileWriteAt(handle_, "XY", 2, 0), 2);
  EXPECT_EQ(fileWriteAt(handle_, "Z", 1, 8), 1) << "beyond the end: grows";
  EXPECT_EQ(position(), 1);
  EXPECT_EQ(contents(), std::string("XYcdef\0\0Z", 9));
  ASSERT_EQ(fileRead(handle_, buffer, 2), 2) << "the position was not moved";
  EXPECT_EQ(std::string(buffer, 2), "Yc");
  // A seek within what the positioned write made of the file moves without growing it.
  EXPECT_EQ(fileSeek(handle_, 9, kFromStart), 9);
  EXPECT_EQ(contents().size(), 9u);
}

TEST_F(FileLayer, PositionedTransfersRefuseBadArguments) {
  ASSERT_GT(openWith("abcdef"), 0);
  char buffer[4] = {};
  struct {
    const char* name;
    int32_t count;
    int32_t offset;
    int32_t handle;
    int error;  // 0: none expected
  } cases[] = {
      {"negative offset", 1, -1, 0, EINVAL},
      {"ends past 2^31 - 1", 4, INT32_MAX - 2, 0, EINVAL},
      {"no such handle", 1, 0, 12345, EBADF},
      {"zero count", 0, 0, 0, 0},
      {"negative count", -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t handle = c.handle ? c.handle : handle_;
    errno = 0;
    EXPECT_EQ(fileReadAt(handle, buffer, c.count, c.offset), 0) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    errno = 0;
    EXPECT_EQ(fileWriteAt(handle, "abcd", c.count, c.offset), 0) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
  EXPECT_EQ(contents(), "abcdef");
}

TEST_F(FileLayer, TruncateSetsLengthThenPosition) {
  ASSERT_GT(openWith("abcdef"), 0);
  EXPECT_EQ(fileTruncate(handle_, 2), 0);
  EXPECT_EQ(position(), 2);
  EXPECT_EQ(contents(), "ab");
  EXPECT_EQ(fileTruncate(handle_, 4), 0);
  EXPECT_EQ(position(), 4);
  EXPECT_EQ(contents(), std::string("ab\0\0", 4));
  EXPECT_EQ(fileTruncate(handle_, -1), -1);
  EXPECT_EQ(contents().size(), 4u);
  EXPECT_EQ(fileTruncate(12345, 0), -1);
}

TEST_F(FileLayer, RemainingBytes) {
  ASSERT_GT(openWith("abcdef"), 0);
  EXPECT_EQ(fileRemaining(handle_), 6);
  fileSeek(handle_, 4, kFromStart);
  EXPECT_EQ(fileRemaining(handle_), 2);
  fileSeek(handle_, 0, kFromEnd);
  EXPECT_EQ(fileRemaining(handle_), 0);
  // Another handle makes the file longer: asked for more than it knows of, the layer asks the file.
  std::ofstream(path(), std::ios::binary | std::ios::app) << "gh";
  EXPECT_EQ(fileRemaining(handle_, 1), 2);
  fileSeek(handle_, 1, kFromStart);
  EXPECT_GE(fileRemaining(handle_, 3), 3) << "known without asking";
  EXPECT_EQ(fileRemaining(12345), -1);
}

// Short reads through the position are served from bytes read ahead: a positioned write through
// the handle must show in the reads after it, wherever it falls against what was read ahead, and
// a change by another handle in the reads after a seek. `model` is the file as it must be after
// each change.
TEST_F(FileLayer, ReadsAfterChangesSeeThem) {
  std::string model;
  for (int i = 0; i < 20000; ++i) model += char('a' + i % 26);
  ASSERT_GT(openWith(model), 0);
  auto write = [&](int32_t offset, const std::string& text) {
    const auto size = int32_t(text.size());
    ASSERT_EQ(fileWriteAt(handle_, text.data(), size, offset), size);
    model.resize(std::max(model.size(), size_t(offset) + text.size()), '\0');
    model.replace(size_t(offset), text.size(), text);
  };
  struct {
    const char* name;
    std::function<void()> change;
    int32_t offset, count;
  } cases[] = {
      {"a positioned write inside", [&] { write(102, "XY"); }, 100, 6},
      {"a positioned write across the start", [&] { write(98, "PQR"); }, 100, 3},
      {"a positioned write just past the end of the file", [&] { write(20000, "END"); }, 19998, 5},
      {"another handle, then a seek", [&] {
         std::fstream(path(), std::ios::binary | std::ios::in | std::ios::out).seekp(50) << "OTHER";
         model.replace(50, 5, "OTHER");
         ASSERT_EQ(fileSeek(handle_, 40, kFromStart), 40);
         ASSERT_EQ(fileSeek(handle_, 49, kFromStart), 49);
       }, 49, 8},
  };
  for (const auto& c : cases) {
    char byte;
    // Reads ahead from just before the offset, then moves the position to it.
    fileSeek(handle_, c.offset - 1, kFromStart);
    fileRead(handle_, &byte, 1);
    c.change();
    std::string expected = model.substr(size_t(c.offset), size_t(c.count));
    std::string read(size_t(c.count), '?');
    read.resize(size_t(std::max(fileRead(handle_, read.data(), c.count), 0)));
    EXPECT_EQ(read, expected) << c.name;
    EXPECT_EQ(fileReadAt(handle_, read.data(), 1, c.offset), 1) << c.name;
    EXPECT_EQ(read[0], expected[0]) << c.name;
  }
  EXPECT_EQ(contents(), model);
}

// Short reads through the position, from any start and of sizes either side of where a read-ahead
// ends, give the file's bytes in order up to its end.
TEST_F(FileLayer, ShortReadsInTurnReadTheWholeFile) {
  std::string model;
  for (int i = 0; i < 20000; ++i) model += char('a' + (i * 7 + i / 26) % 26);
  ASSERT_GT(openWith(model), 0);
  const int32_t kSizes[] = {8, 2047, 1, 500, 2040, 8, 4095};
  for (int32_t start : {0, 1, 2047, 4090, 4095, 4096, 6000, 19990}) {
    ASSERT_EQ(fileSeek(handle_, start, kFromStart), start);
    std::string read;
    for (size_t i = 0;; ++i) {
      int32_t size = kSizes[i % std::size(kSizes)];
      std::string part(size_t(size), '?');
      int32_t got = fileRead(handle_, part.data(), size);
      read.append(part, 0, size_t(std::max(got, 0)));
      if (got < size) break;
    }
    EXPECT_EQ(read, model.substr(size_t(start))) << "from " << start;
  }
}

// Only handles this layer opened are taken: another number fails with EBADF and changes nothing.
TEST_F(FileLayer, HandlesNotOpenedHereAreRefused) {
  writeFile("abc");
  int descriptor = ::open(path().c_str(), O_RDWR);
  ASSERT_GT(descriptor, 2);
  char buffer[3];
  errno = 0;
  EXPECT_EQ(fileSeek(descriptor, 1, kFromStart), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(fileRead(descriptor, buffer, 3), 0);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(fileWrite(descriptor, "xyz", 3), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(fileTruncate(descriptor, 0), -1);
  EXPECT_EQ(fileRemaining(descriptor), -1);
  ::close(descriptor);
  EXPECT_EQ(contents(), "abc");
}

TEST_F(FileLayer, DeleteReportsTheRuntimeResult) {
  writeFile("x");
  EXPECT_EQ(fileDelete(path().c_str()), 0);
  EXPECT_FALSE(exists());
  EXPECT_EQ(fileDelete(path().c_str()), ENOENT);
}

}  // namespace
