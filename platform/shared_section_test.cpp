/*
 * Runs SharedSection through its public calls only, in the roles of creator and receiver within
 * one process. Each test builds its section names from the process id, so test processes running
 * at the same time never share a section. The tests cover a write that the receiver reads back,
 * refusal of a name that is already taken, the name's removal when the creator goes, refusal of
 * bad requests, and a read that survives the creator shrinking the section.
 */
#include "platform/shared_section.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The process id keeps names from colliding across concurrent test runs, and `what` tells the
// sections of one run apart.
std::string uniqueName(const std::string& what) {
  return "shared-section-test-" + std::to_string(::getpid()) + "-" + what;
}

TEST(SharedSection, OpenedSectionShowsWhatTheCreatorWrote) {
  const std::string name = uniqueName("round-trip");
  constexpr char kText[] = "NFA1 documents";
  DWORD error = ERROR_SUCCESS;
  // sizeof counts the terminating NUL, so this section is 15 bytes and the comparison below covers
  // that NUL as well.
  std::optional<SharedSection> created = SharedSection::create(name, sizeof kText, &error);
  ASSERT_TRUE(created) << error;
  {
    // The view sits in its own scope, so it is unmapped before the section is opened, which shows
    // that the bytes stay in the section and not in a mapping.
    std::optional<SectionView> view = created->map(&error);
    ASSERT_TRUE(view) << error;
    std::memcpy(view->data(), kText, sizeof kText);
  }
  std::optional<SharedSection> opened = SharedSection::open(name, &error);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(opened->size(), sizeof kText);
  std::optional<SectionView> view = opened->map(&error);
  ASSERT_TRUE(view) << error;
  EXPECT_EQ(std::memcmp(view->data(), kText, sizeof kText), 0);
}

TEST(SharedSection, ExistingNameIsNeverTakenOver) {
  const std::string name = uniqueName("taken");
  DWORD error = ERROR_SUCCESS;
  std::optional<SharedSection> first = SharedSection::create(name, 16, &error);
  ASSERT_TRUE(first);
  // The second request has a different size; it must fail on the name alone, before any size is
  // considered.
  std::optional<SharedSection> second = SharedSection::create(name, 64, &error);
  EXPECT_FALSE(second);
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  // The failed attempt must not remove the name of the section it did not create.
  EXPECT_TRUE(SharedSection::open(name, &error));
}

// The creator's end removes the name; a receiver that opened the section before keeps its bytes.
TEST(SharedSection, NameGoesWithCreatorWhileOpenedViewsLive) {
  const std::string name = uniqueName("lifetime");
  DWORD error = ERROR_SUCCESS;
  std::optional<SharedSection> created = SharedSection::create(name, 4, &error);
  ASSERT_TRUE(created);
  // The temporary view is unmapped at the end of this statement, but its bytes stay in the shared
  // object.
  std::memcpy(created->map(&error)->data(), "abcd", 4);
  std::optional<SharedSection> opened = SharedSection::open(name, &error);
  ASSERT_TRUE(opened);
  // Destroying the creator removes the name, while `opened` keeps its descriptor to the same
  // memory.
  created.reset();

  EXPECT_FALSE(SharedSection::open(name, &error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  std::optional<SectionView> view = opened->map(&error);
  ASSERT_TRUE(view);
  EXPECT_EQ(std::memcmp(view->data(), "abcd", 4), 0);
}

TEST(SharedSection, BadRequestsAreRefused) {
  const struct {
    const char* what;
    std::string name;
    std::size_t size;
    bool create;
    DWORD expected;
  } cases[] = {
      {"empty size", uniqueName("zero"), 0, true, ERROR_INVALID_PARAMETER},
      {"empty name", "", 8, true, ERROR_INVALID_PARAMETER},
      {"slash in name", uniqueName("a/b"), 8, true, ERROR_INVALID_PARAMETER},
      {"NUL in name", uniqueName(std::string("a\0b", 3)), 8, true, ERROR_INVALID_PARAMETER},
      {"open slash", "../x", 0, false, ERROR_INVALID_PARAMETER},
      {"open missing", uniqueName("missing"), 0, false, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    DWORD error = ERROR_SUCCESS;
    // Each case either creates or opens. Whatever comes back is dropped at once, so nothing
    // outlives the case.
    const bool made = c.create ? SharedSection::create(c.name, c.size, &error).has_value()
                               : SharedSection::open(c.name, &error).has_value();
    EXPECT_FALSE(made) << c.what;
    EXPECT_EQ(error, c.expected) << c.what;
  }
}

}  // namespace

namespace {

// The creator shrinks its section after the receiver opened it: the receiver's read gets the
// bytes that are left (a mapping of the first size would fault there), and a section larger
// than the reader accepts is refused before anything is allocated.
TEST(SharedSection, ReadCopiesWhatIsThereWhateverTheCreatorDoes) {
  const std::string name = uniqueName("shrunk");
  DWORD error = ERROR_SUCCESS;
  // Three pages of 4096 bytes, all filled with 'x' on the next line.
  std::optional<SharedSection> created = SharedSection::create(name, 3 * 4096, &error);
  ASSERT_TRUE(created) << error;
  std::memset(created->map(&error)->data(), 'x', 3 * 4096);
  std::optional<SharedSection> opened = SharedSection::open(name, &error);
  ASSERT_TRUE(opened);

  // Builds the object name the way the header gives it and opens it as a second writer, which
  // shrinks the section to 10 bytes behind the creator's back.
  const std::string object = "/nuv-" + std::to_string(::geteuid()) + "-" + name;
  const int fd = ::shm_open(object.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 10), 0);
  ::close(fd);

  std::optional<std::vector<unsigned char>> bytes = opened->read(1 << 20, &error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), std::string(10, 'x'));

  // A limit of 9 is below the 10 bytes now present, so the read is refused with
  // ERROR_NOT_ENOUGH_MEMORY.
  EXPECT_FALSE(opened->read(9, &error));
  EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
