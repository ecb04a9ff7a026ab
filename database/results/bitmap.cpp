// Identifier bitmaps in memory and in files: construction, growth, write-back and release.
#include "database/results/bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "database/store/file_layer.h"
#include "runtime-interface/nuv_runtime.h"

namespace {

struct BlockRelease {
  void operator()(uint32_t* block) const { NuvMemPtrDispose(block); }
};
using BitBlock = std::unique_ptr<uint32_t, BlockRelease>;

// errno, or `fallback` when no platform call recorded a failure.
int lastError(int fallback) {
  if (errno == 0) errno = fallback;
  return errno;
}

BitBlock newBitBlock(int32_t bytes) {
  void* block = nullptr;
  if (NuvMemPtrNewClear(static_cast<size_t>(bytes), &block) != 0) {
    lastError(ENOMEM);
    return nullptr;
  }
  return BitBlock(static_cast<uint32_t*>(block));
}

BitmapOwner newRecord(uint32_t tag, int32_t maxID) {
  void* block = nullptr;
  if (NuvMemPtrNewClear(sizeof(BitmapRecord), &block) != 0) {
    lastError(ENOMEM);
    return nullptr;
  }
  auto* record = static_cast<BitmapRecord*>(block);
  *record = {tag, maxID, 0, -1, nullptr, nullptr, 0, 0, true};
  return BitmapOwner(record);
}

// An open file handle that is closed unless released; keeps errno across the close so that the
// failure that made the caller give up is the one reported.
class FileGuard {
 public:
  explicit FileGuard(int32_t handle) : handle_(handle) {}
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  ~FileGuard() {
    if (handle_ < 0) return;
    int code = errno;
    fileClose(handle_);
    errno = code;
  }
  int32_t get() const { return handle_; }
  int32_t release() { return std::exchange(handle_, -1); }

 private:
  int32_t handle_;
};

// Writes `bytes` of `block` at offset 0. 0 or the error code.
int writeWhole(int32_t handle, const uint32_t* block, int32_t bytes) {
  errno = 0;
  if (fileSeek(handle, 0, kFromStart) < 0) return lastError(EIO);
  if (fileWrite(handle, block, bytes) < bytes) return lastError(EIO);
  return 0;
}

int growInMemory(BitmapRecord& record, int32_t maxID) {
  int32_t capacity = resultCapacity(maxID);
  void* grown = NuvMemPtrReallocC(record.bits, static_cast<size_t>(capacity));
  if (!grown) return lastError(ENOMEM);
  std::memset(static_cast<unsigned char*>(grown) + record.capacity, 0,
              static_cast<size_t>(capacity - record.capacity));
  record.bits = static_cast<uint32_t*>(grown);
  record.capacity = capacity;
  return 0;
}

// The new block holds the old bits before the file is touched, so that a failing file leaves
// the bitmap whole in memory; the next flush or close writes it.
int growFile(BitmapRecord& record, int32_t maxID) {
  int32_t capacity = fileCapacity(maxID);
  BitBlock grown = newBitBlock(capacity);
  if (!grown) return errno;
  std::memcpy(grown.get(), record.bits, static_cast<size_t>(record.capacity));
  BitBlock former(std::exchange(record.bits, grown.release()));
  record.capacity = capacity;
  record.maxID = maxID;
  if (record.handle < 0) return 0;
  errno = 0;
  if (fileTruncate(record.handle, capacity) < 0) return lastError(EIO);
  return writeWhole(record.handle, record.bits, capacity);
}

}  // namespace

void releaseBitmap(void* block) {
  auto* record = static_cast<BitmapRecord*>(block);
  if (!record) return;
  if (record->tag == kFileBitmapTag || record->tag == kResultBitmapTag) {
    if (record->tag == kFileBitmapTag && record->handle >= 0) {
      flushBitmap(*record);
      fileClose(record->handle);
    }
    NuvMemPtrDispose(record->bits);
    NuvMemPtrDispose(record->ids);
  }
  NuvMemPtrDispose(record);
}

BitmapOwner newResultBitmap(int32_t maxID) { return newRecord(kResultBitmapTag, maxID); }

BitmapOwner openFileBitmap(int32_t maxID, const char* path) {
  FileGuard file(fileOpen(path, kFileModeReadWrite | kFileModeCreate));
  if (file.get() < 0) {
    lastError(EIO);
    return nullptr;
  }
  int32_t capacity = fileCapacity(maxID);
  if (fileSeek(file.get(), 0, kFromStart) < 0 || fileTruncate(file.get(), capacity) < 0) {
    lastError(EIO);
    return nullptr;
  }
  BitBlock bits = newBitBlock(capacity);
  if (!bits) return nullptr;
  if (fileSeek(file.get(), 0, kFromStart) < 0 || fileRead(file.get(), bits.get(), capacity) < capacity) {
    lastError(EIO);
    return nullptr;
  }
  BitmapOwner record = newRecord(kFileBitmapTag, maxID);
  if (!record) return nullptr;
  record->capacity = capacity;
  record->bits = bits.release();
  record->handle = file.release();
  return record;
}

int adjustBitmap(BitmapRecord& record, int32_t maxID) {
  if (maxID <= record.maxID) return 0;
  errno = 0;
  if (!isSparse(record) && bytesFor(maxID) > record.capacity) {
    int code = record.tag == kFileBitmapTag ? growFile(record, maxID) : growInMemory(record, maxID);
    if (code != 0) return code;
  }
  record.maxID = maxID;
  return 0;
}

int flushBitmap(const BitmapRecord& record) {
  if (record.tag != kFileBitmapTag || record.handle < 0 || !record.bits) return 0;
  return writeWhole(record.handle, record.bits, record.capacity);
}

// --- Members of either form --------------------------------------------------------------------

namespace {

struct IdsRelease {
  void operator()(int32_t* ids) const { NuvMemPtrDispose(ids); }
};
using IdBlock = std::unique_ptr<int32_t, IdsRelease>;

// Sorts a sparse list and drops repeats.
void normalize(BitmapRecord& record) {
  if (record.sorted) return;
  int32_t* end = record.ids + record.count;
  std::sort(record.ids, end);
  record.count = static_cast<int32_t>(std::unique(record.ids, end) - record.ids);
  record.sorted = true;
}

// The members of a sparse record as a bit block of an in-memory set covering its maxID.
BitBlock denseBlockOf(BitmapRecord& record) {
  BitBlock block = newBitBlock(resultCapacity(record.maxID));
  if (!block) return nullptr;
  BitSpan span{block.get(), record.maxID};
  for (int32_t i = 0; i < record.count; ++i) setBit(span, record.ids[i]);
  return block;
}

// Gives a sparse record its bit block. 0 or the error code; the record is unchanged on failure.
int makeDense(BitmapRecord& record) {
  if (!isSparse(record)) return 0;
  errno = 0;
  BitBlock block = denseBlockOf(record);
  if (!block) return errno;
  NuvMemPtrDispose(std::exchange(record.ids, nullptr));
  record.bits = block.release();
  record.capacity = resultCapacity(record.maxID);
  record.count = 0;
  record.idCapacity = 0;
  record.sorted = true;
  return 0;
}

// Replaces the members of a record by `ids` (ascending, distinct, within maxID). An in-memory
// set takes the list form when they are few (for a dense one, at most half the limit, so that a
// set does not switch form back and forth), else the bit block.
int assignMembers(BitmapRecord& record, std::vector<int32_t>&& ids) {
  int32_t count = static_cast<int32_t>(ids.size());
  int32_t limit = sparseLimit(record.maxID);
  errno = 0;
  if (record.tag == kResultBitmapTag && count <= (isSparse(record) ? limit : limit / 2)) {
    if (count > record.idCapacity) {
      int32_t room = std::max(count, 16);
      IdBlock block(static_cast<int32_t*>(NuvMemPtrAlloc(sizeof(int32_t) * static_cast<size_t>(room))));
      if (!block) return lastError(ENOMEM);
      NuvMemPtrDispose(std::exchange(record.ids, block.release()));
      record.idCapacity = room;
    }
    if (count > 0) std::memcpy(record.ids, ids.data(), sizeof(int32_t) * ids.size());
    NuvMemPtrDispose(std::exchange(record.bits, nullptr));
    record.capacity = 0;
    record.count = count;
    record.sorted = true;
    return 0;
  }
  if (isSparse(record)) {
    int32_t capacity = resultCapacity(record.maxID);
    BitBlock block = newBitBlock(capacity);
    if (!block) return errno;
    NuvMemPtrDispose(std::exchange(record.ids, nullptr));
    record.bits = block.release();
    record.capacity = capacity;
    record.count = 0;
    record.idCapacity = 0;
    record.sorted = true;
  } else {
    BitSpan span = bitSpan(record);
    for (int32_t i = 0; i < wordsFor(record.maxID); ++i) storeWord(span, i, 0);
  }
  for (int32_t id : ids) setBit(bitSpan(record), id);
  return 0;
}

// The members of `record` above m, ascending.
std::vector<int32_t> membersAbove(BitmapRecord& record, int32_t m) {
  std::vector<int32_t> above;
  if (m >= record.maxID) return above;
  if (isSparse(record)) {
    normalize(record);
    int32_t* end = record.ids + record.count;
    above.assign(std::upper_bound(record.ids, end, m), end);
  } else {
    BitSpan span = bitSpan(record);
    for (int32_t id = m + 1; id <= record.maxID; ++id) {
      if (testBit(span, id)) above.push_back(id);
    }
  }
  return above;
}

// The target's members up to m become `ids` (ascending, each at most m); those above m stay.
int assignUpTo(BitmapRecord& target, int32_t m, std::vector<int32_t>&& ids) {
  std::vector<int32_t> above = membersAbove(target, m);
  ids.insert(ids.end(), above.begin(), above.end());
  return assignMembers(target, std::move(ids));
}

// A dense in-memory set made by a combining operation is listed again when it became small.
int relist(BitmapRecord& record) {
  if (record.tag != kResultBitmapTag || isSparse(record)) return 0;
  int32_t count = countBits(bitSpan(record));
  if (count > sparseLimit(record.maxID) / 2) return 0;
  std::vector<int32_t> ids(static_cast<size_t>(count));
  listBits(bitSpan(record), ids.data(), count);
  return assignMembers(record, std::move(ids));
}

// The bit span of a record for a word-at-a-time operation: its own block, or for a sparse one a
// temporary block held in `keep`. Null words when the block cannot be had.
BitSpan denseSpan(BitmapRecord& record, BitBlock& keep) {
  if (!isSparse(record)) return bitSpan(record);
  keep = denseBlockOf(record);
  return {keep.get(), record.maxID};
}

}  // namespace

int addMember(BitmapRecord& record, int32_t id) {
  if (!isSparse(record)) {
    setBit(bitSpan(record), id);
    return 0;
  }
  if (record.count == record.idCapacity) {
    // A list full at the limit passes to a bit block only for an identifier it does not hold yet
    // (repeats are dropped first). Below the limit it grows as it is: sorting it at every growth
    // cost a search adding identifiers out of order (a range of another index's keys) a fifth of
    // its time, and the repeats it may hold until then take no more than the limit's room.
    if (record.idCapacity >= sparseLimit(record.maxID)) {
      normalize(record);
      if (std::binary_search(record.ids, record.ids + record.count, id)) return 0;
    }
    if (record.count == record.idCapacity) {
      if (record.count >= sparseLimit(record.maxID)) {
        int code = makeDense(record);
        if (code != 0) return code;
        setBit(bitSpan(record), id);
        return 0;
      }
      int32_t room = std::min(std::max(16, record.idCapacity * 2), sparseLimit(record.maxID));
      errno = 0;
      void* grown = NuvMemPtrReallocC(record.ids, sizeof(int32_t) * static_cast<size_t>(room));
      if (!grown) return lastError(ENOMEM);
      record.ids = static_cast<int32_t*>(grown);
      record.idCapacity = room;
    }
  }
  if (record.count > 0 && record.sorted && id <= record.ids[record.count - 1]) {
    if (id == record.ids[record.count - 1]) return 0;
    record.sorted = false;
  }
  record.ids[record.count++] = id;
  return 0;
}

void removeMember(BitmapRecord& record, int32_t id) {
  if (id < 0 || id > record.maxID) return;
  if (!isSparse(record)) {
    clearBit(bitSpan(record), id);
    return;
  }
  normalize(record);
  int32_t* end = record.ids + record.count;
  int32_t* at = std::lower_bound(record.ids, end, id);
  if (at == end || *at != id) return;
  std::memmove(at, at + 1, sizeof(int32_t) * static_cast<size_t>(end - at - 1));
  --record.count;
}

bool hasMember(BitmapRecord& record, int32_t id) {
  if (!isSparse(record)) return testBit(bitSpan(record), id);
  if (id < 0 || id > record.maxID) return false;
  normalize(record);
  return std::binary_search(record.ids, record.ids + record.count, id);
}

int32_t countMembers(BitmapRecord& record) {
  if (!isSparse(record)) return countBits(bitSpan(record));
  normalize(record);
  return record.count;
}

int32_t listMembers(BitmapRecord& record, int32_t* out, int32_t capacity) {
  if (!isSparse(record)) return listBits(bitSpan(record), out, capacity);
  normalize(record);
  int32_t count = std::min(record.count, capacity);
  if (count > 0) std::memcpy(out, record.ids, sizeof(int32_t) * static_cast<size_t>(count));
  return count;
}

int andMembers(BitmapRecord& target, BitmapRecord& a, BitmapRecord& b) {
  if (isSparse(a) || isSparse(b)) {
    // Each member of the sparse operand (the shorter list when both are) is tested in the other.
    BitmapRecord& list = !isSparse(a) ? b : !isSparse(b) ? a : a.count <= b.count ? a : b;
    BitmapRecord& other = &list == &a ? b : a;
    normalize(list);
    int32_t m = std::min({target.maxID, a.maxID, b.maxID});
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < list.count && list.ids[i] <= m; ++i) {
      if (hasMember(other, list.ids[i])) ids.push_back(list.ids[i]);
    }
    return assignUpTo(target, m, std::move(ids));
  }
  int code = makeDense(target);
  if (code != 0) return code;
  andBits(bitSpan(target), bitSpan(a), bitSpan(b));
  return relist(target);
}

int orMembers(BitmapRecord& target, BitmapRecord& a, BitmapRecord& b) {
  if (isSparse(a) && isSparse(b)) {
    normalize(a);
    normalize(b);
    int32_t m = std::min(target.maxID, std::max(a.maxID, b.maxID));
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(a.count) + static_cast<size_t>(b.count));
    std::set_union(a.ids, a.ids + a.count, b.ids, b.ids + b.count, std::back_inserter(ids));
    ids.erase(std::upper_bound(ids.begin(), ids.end(), m), ids.end());
    return assignUpTo(target, m, std::move(ids));
  }
  int code = makeDense(target);
  if (code != 0) return code;
  errno = 0;
  BitBlock keepA, keepB;
  BitSpan spanA = denseSpan(a, keepA), spanB = denseSpan(b, keepB);
  if (!spanA.words || !spanB.words) return errno;
  orBits(bitSpan(target), spanA, spanB);
  return relist(target);
}

int notMembers(BitmapRecord& target, BitmapRecord& a) {
  int code = makeDense(target);
  if (code != 0) return code;
  errno = 0;
  BitBlock keep;
  BitSpan span = denseSpan(a, keep);
  if (!span.words) return errno;
  notBits(bitSpan(target), span);
  return relist(target);
}
