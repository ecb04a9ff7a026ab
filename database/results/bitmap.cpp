// Identifier bitmaps in memory and in files: construction, growth, write-back and release.
#include "database/results/bitmap.h"

#include <cerrno>
#include <cstring>
#include <utility>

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
  *record = {tag, maxID, 0, -1, nullptr};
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
  }
  NuvMemPtrDispose(record);
}

BitmapOwner newResultBitmap(int32_t maxID) {
  BitmapOwner record = newRecord(kResultBitmapTag, maxID);
  if (!record) return nullptr;
  int32_t capacity = resultCapacity(maxID);
  BitBlock bits = newBitBlock(capacity);
  if (!bits) return nullptr;
  record->capacity = capacity;
  record->bits = bits.release();
  return record;
}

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
  if (bytesFor(maxID) > record.capacity) {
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
