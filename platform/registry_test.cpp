/*
 * Tests the registry against store files written into a fresh temporary directory for each test,
 * with NUV_REGISTRY pointing at the file. Each test writes the store text, opens keys below
 * HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, and checks status codes, value types, sizes and bytes.
 * Together they cover every value form, case folding, implied keys, merged sections, access
 * rights, missing and corrupt stores, and closed handles.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The subkey below HKEY_LOCAL_MACHINE that most tests open; it contains a space, so names are not
// split on blanks.
constexpr char16_t kFolion[] = u"SOFTWARE\\Morvath Corporation\\Folion";

class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets its own directory. The store file itself is not created here, so a test that
  // writes nothing sees a missing store; setenv overwrites any value already set.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "registry-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    store_ = scratch_ / "registry";
    ::setenv("NUV_REGISTRY", store_.c_str(), 1);
  }
  // Errors while removing the directory are ignored, so cleanup never fails a test.
  void TearDown() override {
    ::unsetenv("NUV_REGISTRY");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  void writeStore(const std::string& text) {
    // Binary mode writes "\r\n" unchanged, so carriage returns reach the parser as written; trunc
    // replaces the previous store.
    std::ofstream(store_, std::ios::binary | std::ios::trunc) << text;
  }

  // Opens HKEY_LOCAL_MACHINE\<subKey>; the status is the test's to check.
  LONG open(const char16_t* subKey, UniqueKey& key, REGSAM rights = KEY_READ) {
    // Resetting key closes any handle it held, so one UniqueKey can be reused across calls; on
    // failure it is left empty rather than holding whatever opened contains.
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, rights, &opened);
    key.reset(status == ERROR_SUCCESS ? opened : nullptr);
    return status;
  }

  fs::path scratch_;
  fs::path store_;
};

// Builds the bytes a REG_SZ value holds: the UTF-16 units in host byte order plus a 0 unit, laid
// out as the parser stores them.
std::vector<BYTE> utf16Bytes(std::u16string text) {
  text.push_back(u'\0');
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

struct ValueCase {
  const char* line;
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

// Each case rewrites the store with one value line under the test key. The first query passes no
// buffer, to get the type and size. The second passes a buffer 4 bytes larger, filled with 0xEE,
// and checks that the size comes back exact and that the leading bytes match.
TEST_F(RegistryTest, ReadsEveryValueFormWithTypeAndSize) {
  const ValueCase cases[] = {
      {R"("InstallPath"="/opt/Folion/")", u"InstallPath", REG_SZ, utf16Bytes(u"/opt/Folion/")},
      {R"("Quoted"="a\\b \"c\"")", u"Quoted", REG_SZ, utf16Bytes(u"a\\b \"c\"")},
      {"\"Accents\"=\"Caf\xC3\xA9 \xF0\x9F\x93\x9A\"", u"Accents", REG_SZ,
       utf16Bytes(u"Caf\u00E9 \U0001F4DA")},
      {R"("Empty"="")", u"Empty", REG_SZ, utf16Bytes(u"")},
      {R"("Count"=dword:0000012a)", u"Count", REG_DWORD, {0x2a, 0x01, 0x00, 0x00}},
      {R"("Blob"=hex:de,AD,00)", u"Blob", REG_BINARY, {0xde, 0xad, 0x00}},
      {R"("None"=hex:)", u"None", REG_BINARY, {}},
      {R"("Typed"=hex(7):41,00,00,00)", u"Typed", REG_MULTI_SZ, {0x41, 0, 0, 0}},
      {R"(@="default")", nullptr, REG_SZ, utf16Bytes(u"default")},
      {R"(@="default")", u"", REG_SZ, utf16Bytes(u"default")},
      {R"("MixedCase"="x")", u"mIXEDcASE", REG_SZ, utf16Bytes(u"x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    writeStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n" +
               std::string(c.line) + "\n");
    UniqueKey key;
    ASSERT_EQ(open(kFolion, key), ERROR_SUCCESS);

    // Start values that no case expects, so a field left unwritten fails the check.
    DWORD type = 0xFFFF;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key.get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.data.size());

    std::vector<BYTE> data(size + 4, 0xEE);
    DWORD room = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExW(key.get(), c.name, nullptr, nullptr, data.data(), &room),
              ERROR_SUCCESS);
    EXPECT_EQ(room, size);
    data.resize(size);
    EXPECT_EQ(data, c.data);
  }
}

// "/opt/" is 5 units plus the 0 unit, 12 bytes, which exceeds the 4-byte buffer. A buffer passed
// without dataSize is a parameter error.
TEST_F(RegistryTest, BufferTooSmallReportsTheSizeNeeded) {
  writeStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n\"P\"=\"/opt/\"\n");
  UniqueKey key;
  ASSERT_EQ(open(kFolion, key), ERROR_SUCCESS);
  BYTE data[4];
  DWORD room = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"P", nullptr, nullptr, data, &room), ERROR_MORE_DATA);
  EXPECT_EQ(room, 12u);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"P", nullptr, nullptr, data, nullptr),
            ERROR_INVALID_PARAMETER);
}

// The store mixes comments, a blank CRLF line, indented items, a lowercase root, repeated sections
// and keys whose names share prefixes.
TEST_F(RegistryTest, FindsKeysAlongListedPaths) {
  writeStore(
      "# installed by the test\n"
      "\r\n"
      "  ; another comment\n"
      "[hkey_local_machine\\Software\\Morvath Corporation\\Folion\\Parts]\r\n"
      "  \"Where\"=\"here\"  \r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n"
      "\"Name\"=\"first\"\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n"
      "\"Name\"=\"second\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion Extra]\n"
      "[HKEY_CURRENT_USER\\Tree Top]\n"
      "[HKEY_CURRENT_USER\\Tree\\Leaf]\n");

  UniqueKey key;
  EXPECT_EQ(open(u"software\\MORVATH CORPORATION", key), ERROR_SUCCESS) << "implied key";
  EXPECT_EQ(open(u"SOFTWARE\\Morvath", key), ERROR_FILE_NOT_FOUND) << "prefix of a name";
  EXPECT_EQ(open(u"SOFTWARE\\Other", key), ERROR_FILE_NOT_FOUND) << "other root";
  EXPECT_EQ(open(u"SOFTWARE\\Morvath Corporation\\Folion\\Parts\\Deeper", key),
            ERROR_FILE_NOT_FOUND);
  // A doubled backslash in the subkey names no key.
  EXPECT_EQ(open(u"SOFTWARE\\\\Morvath Corporation", key), ERROR_FILE_NOT_FOUND);
  HKEY tree = nullptr;
  // "TREE TOP" sorts between "TREE" and "TREE\LEAF" because a space comes before a backslash.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Tree", 0, KEY_READ, &tree), ERROR_SUCCESS)
      << "implied by a deeper key, with a longer name sorted between them";
  RegCloseKey(tree);

  ASSERT_EQ(open(kFolion, key), ERROR_SUCCESS);
  WCHAR text[16] = {};
  // room is in bytes: 16 units give 32, enough for "second" and its 0 unit.
  DWORD room = sizeof text;
  ASSERT_EQ(
      RegQueryValueExW(key.get(), u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &room),
      ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"second") << "sections merge, the later value wins";
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Where", nullptr, nullptr, nullptr, &room),
            ERROR_FILE_NOT_FOUND)
      << "values belong to their own key only";

  HKEY child = nullptr;
  // Opens relative to an open key, with the name in another case.
  ASSERT_EQ(RegOpenKeyExW(key.get(), u"PARTS", 0, KEY_READ, &child), ERROR_SUCCESS);
  const UniqueKey childOwner(child);
  EXPECT_EQ(RegQueryValueExW(child, u"where", nullptr, nullptr, nullptr, &room), ERROR_SUCCESS);
  // "here" is 4 units plus the 0 unit, 10 bytes.
  EXPECT_EQ(room, 10u);
}

TEST_F(RegistryTest, ModifyingRightsNeedAWritableStore) {
  writeStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n");
  UniqueKey key;
  // The file as written is writable by its owner, so all rights are granted.
  EXPECT_EQ(open(kFolion, key, KEY_ALL_ACCESS), ERROR_SUCCESS);

  // Read-only for everybody, the superuser included.
  fs::permissions(store_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Modifying rights are refused whether asked alone or within KEY_ALL_ACCESS, while KEY_READ
  // still opens.
  EXPECT_EQ(open(kFolion, key, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(kFolion, key, KEY_SET_VALUE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(kFolion, key, KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingStoreHasNoKeys) {
  UniqueKey key;
  // No store is written, so the file does not exist.
  EXPECT_EQ(open(kFolion, key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, CorruptStoreIsRefusedAsAWhole) {
  // Each broken text is followed by a valid section for the test key, so the open fails only
  // because one bad line spoils the whole store. The path case carries a backslash followed by W,
  // an escape the parser rejects. The dword case has nine digits, and the hex cases have a
  // one-digit byte, a trailing comma and an empty type. The last three have an unknown root, an
  // empty component and a missing closing bracket.
  const char* const cases[] = {
      "\"Orphan\"=\"value before any key\"\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Open\"=\"unterminated\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Escape\"=\"C:\\Windows\"\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Trailing\"=\"x\" junk\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"NoEquals\" \"x\"\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Long\"=dword:123456789\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"NotHex\"=dword:12g4\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Short\"=hex:1,02\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Comma\"=hex:01,\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Type\"=hex():01\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Kind\"=string:x\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Bad\xC3\"=\"x\"\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"Surrogate\"=\"\xED\xA0\x80\"\n",
      "[HKEY_NOWHERE\\SOFTWARE]\n",
      "[HKEY_LOCAL_MACHINE\\\\SOFTWARE]\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    writeStore(text + std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n"));
    UniqueKey key;
    EXPECT_EQ(open(kFolion, key), ERROR_BADDB);
  }
}

TEST_F(RegistryTest, RefusesClosedAndUnknownHandles) {
  writeStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Morvath Corporation\\Folion]\n\"P\"=\"x\"\n");
  HKEY key = nullptr;
  // The handle is closed first, so every later use of it must be refused.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFolion, 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"P", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY child = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
  // Null is never issued as a handle.
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFolion, 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
