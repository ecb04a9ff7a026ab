/*
 * Serves the registry calls from a text store. Each RegOpenKeyExW reads the whole store file and
 * parses it with StoreParser into a sorted map from folded key path to folded value names. It then
 * checks that the key exists and that any modifying rights can be granted, and copies that key's
 * values into an OpenKey kept by the process-wide KeyTable under a fresh handle number.
 * RegQueryValueExW looks values up in that copy while holding the table's lock, opening a
 * temporary key first when it is given a root. Root handles are fixed numbers decoded by rootPath;
 * every other handle is a KeyTable number, valid until RegCloseKey removes it.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd.h"

namespace {

// A store larger than this is refused as corrupt rather than read into memory.
constexpr off_t kMaximumStoreSize = 16 * 1024 * 1024;

// Requesting any of these bits fails with ERROR_ACCESS_DENIED unless storeWritable accepted the
// store file.
constexpr REGSAM kModifyingRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Indexed by a root handle's offset from 0x80000000, in the order of the HKEY_ constants in the
// header. Stored paths begin with one of these names, which are already upper case and so need no
// folding.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                           "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// A value laid out as RegQueryValueExW hands it back: its type code and its raw bytes.
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Names folded to upper case (ASCII) map to values.
using ValueMap = std::map<std::string, Value>;

// Full key paths, folded, components joined by single backslashes, map to their values.
using Store = std::map<std::string, ValueMap>;

// Only the ASCII letters a to z change, so the bytes of multi-byte UTF-8 sequences pass through
// untouched; for example "Software" becomes "SOFTWARE".
std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return out;
}

// Folded path of the components of `path` (separated by backslashes) joined below `base`, or
// nothing when a component is empty. An empty `path` is `base` itself.
std::optional<std::string> joinedPath(std::string base, std::string_view path) {
  if (path.empty()) return base;
  std::size_t start = 0;
  for (;;) {
    // Each pass takes the text up to the next backslash or the end. Tracing base "HKEY_USERS" with
    // "a\b" gives "HKEY_USERS\A\B". A doubled, leading or trailing backslash leaves a component
    // whose end equals its start, which refuses the whole path.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    if (end == start) return std::nullopt;
    base += '\\';
    base += folded(path.substr(start, end - start));
    if (end == path.size()) return base;
    start = end + 1;
  }
}

// Root handles are the four numbers from 0x80000000 up; any other number, including every KeyTable
// handle, gives nothing.
std::optional<std::string> rootPath(HKEY key) {
  const auto number = reinterpret_cast<std::uintptr_t>(key);
  if (number < 0x80000000 || number >= 0x80000000 + std::size(kRootNames)) return std::nullopt;
  return std::string(kRootNames[number - 0x80000000]);
}

// ---- Parsing the store

class StoreParser {
 public:
  // Holds views only, so the text must outlive the parser; readStore meets this by parsing its
  // local string within one expression.
  explicit StoreParser(std::string_view text) : text_(text) {}

  // Works line by line, keeping the unread text in text_ and the current line in line_, which the
  // helpers consume from the front. current points into the store's map, and std::map keeps
  // element addresses stable across later insertions, so the pointer stays valid while other
  // sections are added. Repeating a section header returns the same ValueMap, which is how
  // sections merge.
  std::optional<Store> parse() {
    Store store;
    ValueMap* current = nullptr;
    while (!text_.empty()) {
      // When the last line lacks a newline, end is the text's size and the whole remainder is
      // consumed.
      const std::size_t end = std::min(text_.find('\n'), text_.size());
      line_ = trimmed(text_.substr(0, end));
      text_.remove_prefix(std::min(end + 1, text_.size()));
      if (line_.empty() || line_.front() == '#' || line_.front() == ';') continue;
      if (line_.front() == '[') {
        const auto path = keyPath();
        if (!path) return std::nullopt;
        current = &store[*path];
        continue;
      }
      // A value line before any key line makes the store corrupt.
      if (current == nullptr) return std::nullopt;
      auto name = valueName();
      // No blanks may stand between the name, the equals sign and the value, because take matches
      // only the very next characters.
      if (!name || !take('=')) return std::nullopt;
      auto value = valueData();
      // Anything left after the value, such as a word after the closing quote, is refused;
      // trailing blanks were already trimmed. Assigning by folded name lets a later line of the
      // same name replace an earlier one.
      if (!value || !line_.empty()) return std::nullopt;
      (*current)[folded(*name)] = std::move(*value);
    }
    return store;
  }

 private:
  // Blanks are space, tab and carriage return, so a line ending in "\r\n" loses its carriage
  // return here. An all-blank line becomes empty and parse skips it.
  static std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  }

  bool take(std::string_view prefix) {
    if (!line_.starts_with(prefix)) return false;
    line_.remove_prefix(prefix.size());
    return true;
  }
  bool take(char c) { return take(std::string_view(&c, 1)); }

  std::optional<std::string> keyPath() {
    // Tracing "[hkey_local_machine\Software]": the root part folds to a known name, which is then
    // taken from kRootNames, and the rest goes through joinedPath to give
    // "HKEY_LOCAL_MACHINE\SOFTWARE". An unknown root, an empty component or invalid UTF-8 refuses
    // the line.
    if (!line_.ends_with(']')) return std::nullopt;
    const std::string_view path = line_.substr(1, line_.size() - 2);
    if (!wideFromUtf8(path)) return std::nullopt;
    const std::string_view root = path.substr(0, path.find('\\'));
    const auto known = std::find(std::begin(kRootNames), std::end(kRootNames), folded(root));
    if (known == std::end(kRootNames)) return std::nullopt;
    if (root.size() == path.size()) return std::string(*known);
    return joinedPath(std::string(*known), path.substr(root.size() + 1));
  }

  std::optional<std::string> valueName() {
    // An @ names the default value, which is stored under the empty name.
    if (take('@')) return std::string();
    return quoted();
  }

  // A quoted text with its escapes resolved; it must be valid UTF-8.
  std::optional<std::string> quoted() {
    // Stops at the first unescaped quote and leaves whatever follows in line_ for the caller to
    // check. A backslash must be followed by another backslash or a quote; any other escape, or a
    // line that ends inside the quotes, gives nothing.
    if (!take('"')) return std::nullopt;
    std::string out;
    while (!line_.empty()) {
      char c = line_.front();
      line_.remove_prefix(1);
      if (c == '"') {
        if (!wideFromUtf8(out)) return std::nullopt;
        return out;
      }
      if (c == '\\') {
        if (line_.empty() || (line_.front() != '\\' && line_.front() != '"')) return std::nullopt;
        c = line_.front();
        line_.remove_prefix(1);
      }
      out += c;
    }
    return std::nullopt;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // 1 to 8 hex digits, up to `terminator` (not consumed) or the end of the line.
  std::optional<DWORD> hexNumber(char terminator) {
    // The terminator is not consumed. At most 8 digits keeps the result within 32 bits, so no
    // shift drops a digit; for example "12a" gives 0x12A.
    const std::size_t length = std::min(line_.find(terminator), line_.size());
    if (length == 0 || length > 8) return std::nullopt;
    DWORD number = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const int digit = hexDigit(line_[i]);
      if (digit < 0) return std::nullopt;
      number = number << 4 | static_cast<DWORD>(digit);
    }
    line_.remove_prefix(length);
    return number;
  }

  // Each byte is exactly two hex digits, with a comma before every byte but the first, up to the
  // end of the line. Empty input yields no bytes. "01," fails because nothing follows the comma,
  // and "1,02" fails because a comma is not a digit.
  std::optional<std::vector<BYTE>> hexBytes() {
    std::vector<BYTE> bytes;
    while (!line_.empty()) {
      if (!bytes.empty() && !take(',')) return std::nullopt;
      if (line_.size() < 2) return std::nullopt;
      const int high = hexDigit(line_[0]);
      const int low = hexDigit(line_[1]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes.push_back(static_cast<BYTE>(high << 4 | low));
      line_.remove_prefix(2);
    }
    return bytes;
  }

  // The form is chosen by the line's prefix: a quote, "dword:", "hex:" or "hex(".
  std::optional<Value> valueData() {
    Value value;
    if (line_.starts_with('"')) {
      const auto text = quoted();
      if (!text) return std::nullopt;
      // quoted has already checked the UTF-8, so this conversion has a result. The text is stored
      // as UTF-16 units in host byte order plus one 0 unit; "/opt/" becomes 6 units, 12 bytes.
      std::u16string wide = *wideFromUtf8(*text);
      wide.push_back(u'\0');
      value.type = REG_SZ;
      value.data.resize(wide.size() * sizeof(char16_t));
      std::memcpy(value.data.data(), wide.data(), value.data.size());
      return value;
    }
    // hexNumber('\0') takes the rest of the line, and parse then finds the line empty.
    if (take("dword:")) {
      const auto number = hexNumber('\0');
      if (!number) return std::nullopt;
      value.type = REG_DWORD;
      // The byte order is fixed by shifting, not by memory layout: 0x12A gives 2A 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) {
        value.data.push_back(static_cast<BYTE>(*number >> shift));
      }
      return value;
    }
    if (take("hex:")) {
      value.type = REG_BINARY;
    } else if (take("hex(")) {
      // The type stops at ')', after which "):" must follow; the number is kept as written,
      // whether or not it names a known type.
      const auto type = hexNumber(')');
      if (!type || !take("):")) return std::nullopt;
      value.type = *type;
    } else {
      return std::nullopt;
    }
    auto bytes = hexBytes();
    if (!bytes) return std::nullopt;
    value.data = std::move(*bytes);
    return value;
  }

  std::string_view text_;
  std::string_view line_;
};

// ---- Reading the store

const char* storePath() {
  // An unset or empty variable falls back to kDefaultRegistryStore.
  const char* path = std::getenv("NUV_REGISTRY");
  return path != nullptr && *path != '\0' ? path : kDefaultRegistryStore;
}

// faccessat with AT_EACCESS checks the effective IDs. For the superuser that check passes
// regardless of mode bits, so at least one write bit must also be set.
bool storeWritable(const char* path, const struct stat& status) {
  if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return false;
  return ::geteuid() != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Reads and parses the store. *writable tells whether modifying rights can be granted.
LONG readStore(Store& store, bool& writable) {
  // store and writable are assigned only when every step succeeds.
  const char* path = storePath();
  const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return static_cast<LONG>(errorFromErrno(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return static_cast<LONG>(errorFromErrno(errno));
  // Only a regular file is read, and its size is checked before any reading.
  if (!S_ISREG(status.st_mode) || status.st_size > kMaximumStoreSize) return ERROR_BADDB;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
    // A read interrupted by a signal is retried.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return static_cast<LONG>(errorFromErrno(errno));
    if (count == 0) break;
    text.append(chunk, static_cast<std::size_t>(count));
    // Checked again while reading, since the file may grow after fstat.
    if (text.size() > static_cast<std::size_t>(kMaximumStoreSize)) return ERROR_BADDB;
  }
  // The parser views text, which lives until the function returns.
  auto parsed = StoreParser(text).parse();
  if (!parsed) return ERROR_BADDB;
  store = std::move(*parsed);
  writable = storeWritable(path, status);
  return ERROR_SUCCESS;
}

// A key exists when it is listed or some key below it is.
bool keyExists(const Store& store, const std::string& path) {
  // Tracing "...\TREE" in a store listing "...\TREE TOP" and "...\TREE\LEAF": a space sorts before
  // a backslash, so lower_bound of "...\TREE\" skips "TREE TOP" and lands on "TREE\LEAF", whose
  // prefix matches. All keys below a path sort together starting at that bound, so one lookup is
  // enough. "FOO" is not implied by "FOO BAR" because the backslash is required.
  if (store.contains(path)) return true;
  const std::string below = path + '\\';
  const auto found = store.lower_bound(below);
  return found != store.end() && found->first.starts_with(below);
}

// ---- Open keys

struct OpenKey {
  // path is the folded full path. values is a copy taken when the key was opened, so later changes
  // to the file are not seen through this handle.
  std::string path;
  ValueMap values;
};

// Handles are numbers handed out once each; they never fall in the roots' range.
class KeyTable {
 public:
  // Numbers start at 1, so a null handle is never issued, and they jump over the four root numbers
  // when they reach them.
  HKEY add(OpenKey key) {
    const std::lock_guard lock(mutex_);
    if (next_ == 0x80000000) next_ += std::size(kRootNames);
    const std::uintptr_t handle = next_++;
    keys_.emplace(handle, std::move(key));
    return reinterpret_cast<HKEY>(handle);
  }

  // False when the handle is unknown or already closed.
  bool remove(HKEY key) {
    const std::lock_guard lock(mutex_);
    return keys_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1;
  }

  // Returns a copy, so the caller keeps the path after the lock is released.
  std::optional<std::string> path(HKEY key) {
    const std::lock_guard lock(mutex_);
    const auto found = keys_.find(reinterpret_cast<std::uintptr_t>(key));
    if (found == keys_.end()) return std::nullopt;
    return found->second.path;
  }

  // Runs `use` on the value `name` of `key` while the table is locked.
  template <typename Use>
  LONG withValue(HKEY key, const std::string& name, Use use) {
    // The lock is held while use runs, so a concurrent RegCloseKey cannot destroy the value being
    // read. An unknown handle and a missing name give distinct errors.
    const std::lock_guard lock(mutex_);
    const auto found = keys_.find(reinterpret_cast<std::uintptr_t>(key));
    if (found == keys_.end()) return ERROR_INVALID_HANDLE;
    const auto value = found->second.values.find(name);
    if (value == found->second.values.end()) return ERROR_FILE_NOT_FOUND;
    return use(value->second);
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 1;
  std::unordered_map<std::uintptr_t, OpenKey> keys_;
};

// A function-local static, built on first use and shared by all threads.
KeyTable& openKeys() {
  static KeyTable table;
  return table;
}

// A null name stands for the empty name; any other text is converted from UTF-16, which can fail.
std::optional<std::string> utf8Name(const WCHAR* name) {
  if (name == nullptr) return std::string();
  return utf8FromWide(name);
}

// Resolves the parent path first, then reads the store afresh. Tracing HKEY_LOCAL_MACHINE with
// subKey "Software": base is "HKEY_LOCAL_MACHINE" and path is "HKEY_LOCAL_MACHINE\SOFTWARE".
// Existence is checked before rights, so a missing key reports ERROR_FILE_NOT_FOUND even when the
// rights could not be granted. A key that exists only because a deeper key is listed opens with no
// values.
LONG openKey(HKEY key, const WCHAR* subKey, DWORD options, REGSAM samDesired, HKEY* result) {
  if (result == nullptr || options != 0) return ERROR_INVALID_PARAMETER;
  auto base = rootPath(key);
  if (!base) base = openKeys().path(key);
  if (!base) return ERROR_INVALID_HANDLE;
  const auto relative = utf8Name(subKey);
  // Text that cannot be converted is a parameter error, while a path with an empty component is
  // reported as a missing key.
  if (!relative) return ERROR_INVALID_PARAMETER;
  const auto path = joinedPath(std::move(*base), *relative);
  if (!path) return ERROR_FILE_NOT_FOUND;

  Store store;
  bool writable = false;
  if (const LONG status = readStore(store, writable); status != ERROR_SUCCESS) return status;
  if (!keyExists(store, *path)) return ERROR_FILE_NOT_FOUND;
  if ((samDesired & kModifyingRights) != 0 && !writable) return ERROR_ACCESS_DENIED;

  OpenKey open{*path, {}};
  if (const auto found = store.find(*path); found != store.end()) {
    // The local store is dropped when the function returns, so its values can be moved rather than
    // copied.
    open.values = std::move(found->second);
  }
  *result = openKeys().add(std::move(open));
  return ERROR_SUCCESS;
}

LONG queryValue(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                DWORD* dataSize) {
  // A data buffer needs dataSize to state its room.
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  // A root has no entry in the table, so a temporary handle to the root's path is opened with
  // query rights and closed by owner when the call returns; the recursive call then goes through
  // the table. This gives ERROR_FILE_NOT_FOUND when nothing under the root is listed.
  if (rootPath(key)) {
    HKEY opened = nullptr;
    if (const LONG status = openKey(key, nullptr, 0, KEY_QUERY_VALUE, &opened);
        status != ERROR_SUCCESS) {
      return status;
    }
    const UniqueKey owner(opened);
    return queryValue(opened, valueName, reserved, type, data, dataSize);
  }
  const auto name = utf8Name(valueName);
  // A name that cannot be converted cannot match any stored name, so it counts as missing.
  if (!name) return ERROR_FILE_NOT_FOUND;
  return openKeys().withValue(key, folded(*name), [&](const Value& value) -> LONG {
    if (type != nullptr) *type = value.type;
    if (dataSize == nullptr) return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(value.data.size());
    // The type is reported even when only the size is asked. room is read before *dataSize is
    // overwritten: a 12-byte value with room 4 returns ERROR_MORE_DATA, sets *dataSize to 12 and
    // leaves the buffer untouched.
    const DWORD room = *dataSize;
    *dataSize = size;
    if (data == nullptr) return ERROR_SUCCESS;
    if (room < size) return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
  });
}

}  // namespace

// Only std::bad_alloc is turned into an error code; every other result comes from openKey.
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM samDesired,
                   HKEY* result) noexcept {
  try {
    return openKey(key, subKey, options, samDesired, result);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) noexcept {
  try {
    return queryValue(key, valueName, reserved, type, data, dataSize);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Root handles are never in the table, and closing one succeeds. Closing any other handle twice,
// or closing a null handle, gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) noexcept {
  if (rootPath(key)) return ERROR_SUCCESS;
  return openKeys().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
