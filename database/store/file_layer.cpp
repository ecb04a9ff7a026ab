#include "database/store/file_layer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "runtime-interface/nuv_runtime.h"

namespace {

// Reads through the position shorter than this are served from a read-ahead, so that an atom's
// header and its payload cost one system call between them. A read-ahead at offset o holds the
// file up to the first multiple of kReadAheadBoundary at or after o + kReadAheadReach (a header
// of up to 64 bytes and a read below kReadAheadBelow after it are inside): it copies about 4 KB
// on average where a fixed 8 KB was most of the cost of a record read at a random offset.
constexpr int32_t kReadAheadBelow = 2048;
constexpr int32_t kReadAheadReach = kReadAheadBelow + 64;
constexpr int32_t kReadAheadBoundary = 4096;
constexpr int32_t kReadAheadSize = kReadAheadReach + kReadAheadBoundary;

// What the layer holds of each handle it opened. Every transfer is positioned (pread, pwrite) at
// `position`, which is the handle's position: the descriptor's own is never moved, so a seek is
// no system call unless it goes beyond `size`, a length the file has at least (its length as this
// layer last saw or made it: only another handle could make it longer; a seek beyond it asks the
// file). `ahead` holds bytes [aheadStart, aheadStart + aheadLength) of the file as read ahead by
// the last read through the position. It serves only reads that continue from there: a seek to
// another position drops it, as do writes and truncation through the handle where they touch it,
// so that what another handle wrote shows in the next read after a seek, as it would without it.
struct Known {
  int64_t position = 0;
  int64_t size = 0;
  int64_t aheadStart = 0;
  int32_t aheadLength = 0;
  std::unique_ptr<unsigned char[]> ahead;  // kReadAheadSize bytes once a read has used it
};

// Guards the table; held for the whole of each call, transfers included.
std::mutex knownLock;
std::unordered_map<int32_t, Known> knownHandles;

// The handle's entry, or nullptr with errno EBADF for a handle this layer did not open.
Known* knownOf(int32_t handle) {
  auto it = knownHandles.find(handle);
  if (it != knownHandles.end()) return &it->second;
  errno = EBADF;
  return nullptr;
}

// Repeats interrupted calls and continues partial ones; bytes transferred (fewer at the end of the
// file), 0 with errno set on failure, EINVAL for an offset below 0 or a transfer that would end
// past 2^31 - 1.
template <typename Transfer>
int32_t transferAt(int32_t count, int64_t offset, Transfer&& transfer) {
  if (count <= 0) return 0;
  if (offset < 0 || offset + count > INT32_MAX) {
    errno = EINVAL;
    return 0;
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = transfer(size_t(done), size_t(count - done), off_t(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

// Reads at `offset`, through the read-ahead when `ahead` is true (reads through the position).
int32_t readAt(int32_t handle, Known& known, void* address, int32_t count, int64_t offset,
               bool ahead) {
  auto* bytes = static_cast<unsigned char*>(address);
  if (!ahead || count <= 0 || count >= kReadAheadBelow) {
    return transferAt(count, offset, [&](size_t from, size_t size, off_t at) {
      return ::pread(handle, bytes + from, size, at);
    });
  }
  bool inside =
      offset >= known.aheadStart && offset + count <= known.aheadStart + known.aheadLength;
  if (!inside) {
    if (offset < 0 || offset + count > INT32_MAX) {
      errno = EINVAL;
      return 0;
    }
    int64_t end = (offset + kReadAheadReach + kReadAheadBoundary - 1) / kReadAheadBoundary *
                  kReadAheadBoundary;
    int32_t want = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX) - offset);
    if (!known.ahead) known.ahead = std::make_unique<unsigned char[]>(size_t(kReadAheadSize));
    unsigned char* buffer = known.ahead.get();
    errno = 0;
    known.aheadLength = 0;
    int32_t got = transferAt(want, offset, [&](size_t from, size_t size, off_t at) {
      return ::pread(handle, buffer + from, size, at);
    });
    known.aheadLength = got;
    known.aheadStart = offset;
    if (got == 0) return 0;
  }
  size_t from = size_t(offset - known.aheadStart);
  size_t n = std::min(size_t(count), size_t(known.aheadLength) - from);
  std::memcpy(bytes, known.ahead.get() + from, n);
  return static_cast<int32_t>(n);
}

int32_t writeAt(int32_t handle, Known& known, const void* address, int32_t count, int64_t offset) {
  auto* bytes = static_cast<const unsigned char*>(address);
  int32_t done = transferAt(count, offset, [&](size_t from, size_t size, off_t at) {
    return ::pwrite(handle, bytes + from, size, at);
  });
  int64_t aheadEnd = known.aheadStart + known.aheadLength;
  if (count > 0 && offset < aheadEnd && offset + count > known.aheadStart) known.aheadLength = 0;
  if (done > 0) known.size = std::max<int64_t>(known.size, offset + done);
  return done;
}

}  // namespace

int32_t fileOpen(const char* path, int mode) {
  NuvFileRef ref = -1;
  if (mode & kFileModeReadOnly) {
    if (NuvFileOpen(path, 0, &ref) != 0) return -1;
  } else {
    if ((mode & 0x3) == 0) {
      errno = EACCES;
      return -1;
    }
    if (NuvFileOpen(path, kNuvFilePermissionReadWrite, &ref) != 0) {
      if (!(mode & kFileModeCreate)) return -1;
      if (NuvFileCreate(path) != 0 && errno != EEXIST) return -1;
      if (NuvFileOpen(path, kNuvFilePermissionReadWrite, &ref) != 0) return -1;
    }
  }
  int64_t size = 0;
  // A file already empty is not cut: on ext4 a cut to length 0 marks the file so that closing it
  // writes out every page written since (the guard for programs that rewrite a file in place),
  // which a database just created would wait for on its first close.
  bool failed = NuvFileGetSize(ref, &size) != 0;
  if (!failed && (mode & kFileModeTruncate) && !(mode & kFileModeReadOnly) && size != 0) {
    failed = NuvFileSetSize(ref, 0) != 0;
    size = 0;
  }
  if (failed) {
    int code = errno;
    NuvFileClose(ref);
    errno = code;
    return -1;
  }
  std::lock_guard<std::mutex> guard(knownLock);
  Known& known = knownHandles[ref];
  known = Known();
  known.size = size;
  return ref;
}

int32_t fileClose(int32_t handle) {
  {
    std::lock_guard<std::mutex> guard(knownLock);
    knownHandles.erase(handle);
  }
  NuvFileClose(handle);
  return 0;
}

int32_t fileSeek(int32_t handle, int32_t offset, int origin) {
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  if (!known) return -1;
  int64_t target;
  switch (origin) {
    case kFromStart:
      target = offset;
      break;
    case kFromCurrent:
      target = known->position + offset;
      break;
    case kFromEnd: {
      int64_t size;
      if (NuvFileGetSize(handle, &size) != 0) return -1;
      known->size = size;
      target = size - offset;
      break;
    }
    default:
      errno = EINVAL;
      return -1;
  }
  if (target < 0 || target > INT32_MAX) {
    errno = EINVAL;
    return -1;
  }
  if (target > known->size) {
    int64_t size;
    if (NuvFileGetSize(handle, &size) != 0) return -1;
    if (target > size && NuvFileSetSize(handle, target) != 0) return -1;
    known->size = std::max(size, target);
  }
  if (target != known->position) known->aheadLength = 0;
  known->position = target;
  return static_cast<int32_t>(target);
}

int32_t fileRead(int32_t handle, void* address, int32_t count) {
  if (count <= 0) return 0;
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  if (!known) return 0;
  int32_t done = readAt(handle, *known, address, count, known->position, true);
  known->position += done;
  return done;
}

int32_t fileWrite(int32_t handle, const void* address, int32_t count) {
  if (count <= 0) return 0;
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  if (!known) return 0;
  int32_t done = writeAt(handle, *known, address, count, known->position);
  known->position += done;
  return done;
}

int32_t fileReadAt(int32_t handle, void* address, int32_t count, int32_t offset) {
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  return known ? readAt(handle, *known, address, count, offset, false) : 0;
}

int32_t fileWriteAt(int32_t handle, const void* address, int32_t count, int32_t offset) {
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  return known ? writeAt(handle, *known, address, count, offset) : 0;
}

int32_t fileTruncate(int32_t handle, int32_t length) {
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  if (!known) return -1;
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  known->aheadLength = 0;
  if (NuvFileSetSize(handle, length) != 0) return -1;
  known->size = length;
  known->position = length;
  return 0;
}

int32_t fileDelete(const char* path) { return NuvFileDelete(path); }

int64_t fileRemaining(int32_t handle, int64_t wanted) {
  std::lock_guard<std::mutex> guard(knownLock);
  Known* known = knownOf(handle);
  if (!known) return -1;
  if (wanted >= 0 && known->size - known->position >= wanted) return known->size - known->position;
  int64_t size;
  if (NuvFileGetSize(handle, &size) != 0) return -1;
  known->size = size;
  return size > known->position ? size - known->position : 0;
}
