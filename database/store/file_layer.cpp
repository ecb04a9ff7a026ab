#include "database/store/file_layer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "runtime-interface/nuv_runtime.h"

namespace {

// What the layer knows of each handle it opened, so that the common accesses need no system call
// besides the read or write itself: asking for the position, and a seek to where the handle
// already is or to within the file. `position` is the handle's position exactly; `size` is a
// length the file has at least (its length as this layer last saw or made it: only another
// handle could make it longer). A seek beyond `size` asks the file for its length as before. An
// entry is dropped when a call fails, leaving the position unknown, and when the handle closes.
struct Known {
  int64_t position;
  int64_t size;
};

std::mutex knownLock;
std::unordered_map<int32_t, Known> knownHandles;

bool knownOf(int32_t handle, Known* known) {
  std::lock_guard<std::mutex> guard(knownLock);
  auto it = knownHandles.find(handle);
  if (it == knownHandles.end()) return false;
  *known = it->second;
  return true;
}

void remember(int32_t handle, int64_t position, int64_t size) {
  std::lock_guard<std::mutex> guard(knownLock);
  knownHandles[handle] = {position, size > position ? size : position};
}

void forget(int32_t handle) {
  std::lock_guard<std::mutex> guard(knownLock);
  knownHandles.erase(handle);
}

}  // namespace

int32_t fileOpen(const char* path, int mode) {
  if (mode & kFileModeReadOnly) {
    NuvFileRef ref = -1;
    return NuvFileOpen(path, 0, &ref) == 0 ? ref : -1;
  }
  if ((mode & 0x3) == 0) {
    errno = EACCES;
    return -1;
  }
  NuvFileRef ref = -1;
  if (NuvFileOpen(path, kNuvFilePermissionReadWrite, &ref) != 0) {
    if (!(mode & kFileModeCreate)) return -1;
    if (NuvFileCreate(path) != 0 && errno != EEXIST) return -1;
    if (NuvFileOpen(path, kNuvFilePermissionReadWrite, &ref) != 0) return -1;
  }
  int64_t size = 0;
  bool sized = NuvFileGetSize(ref, &size) == 0;
  // A file already empty is not cut: on ext4 a cut to length 0 marks the file so that closing it
  // writes out every page written since (the guard for programs that rewrite a file in place),
  // which a database just created would wait for on its first close.
  if ((mode & kFileModeTruncate) && !(sized && size == 0)) {
    if (NuvFileSetSize(ref, 0) != 0) {
      int code = errno;
      NuvFileClose(ref);
      errno = code;
      return -1;
    }
    size = 0;
  }
  if (sized) {
    remember(ref, 0, size);
  } else {
    forget(ref);
  }
  return ref;
}

int32_t fileClose(int32_t handle) {
  forget(handle);
  NuvFileClose(handle);
  return 0;
}

int32_t fileSeek(int32_t handle, int32_t offset, int origin) {
  Known known;
  if ((origin == kFromStart || origin == kFromCurrent) && knownOf(handle, &known)) {
    int64_t target = origin == kFromStart ? offset : known.position + offset;
    if (target == known.position && target <= INT32_MAX) return static_cast<int32_t>(target);
    if (target >= 0 && target <= known.size && target <= INT32_MAX) {
      if (NuvFileSetPosition(handle, target) != 0) {
        forget(handle);
        return -1;
      }
      remember(handle, target, known.size);
      return static_cast<int32_t>(target);
    }
  }
  // Asking for the position is the most frequent seek by far; the position never lies beyond
  // the end here (seeks grow the file first, truncation moves the position back), so it needs
  // neither the size nor a move.
  if (origin == kFromCurrent && offset == 0) {
    int64_t position;
    if (NuvFileGetPosition(handle, &position) != 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
  }
  int64_t target;
  switch (origin) {
    case kFromCurrent: {
      int64_t position;
      if (NuvFileGetPosition(handle, &position) != 0) return -1;
      target = position + offset;
      break;
    }
    case kFromEnd: {
      int64_t size;
      if (NuvFileGetSize(handle, &size) != 0) return -1;
      target = size - offset;
      break;
    }
    case kFromStart:
      target = offset;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  if (target < 0 || target > INT32_MAX) {
    errno = EINVAL;
    return -1;
  }
  int64_t size;
  if (NuvFileGetSize(handle, &size) != 0) return -1;
  if (target > size && NuvFileSetSize(handle, target) != 0) return -1;
  if (NuvFileSetPosition(handle, target) != 0) {
    forget(handle);
    return -1;
  }
  if (knownOf(handle, &known)) remember(handle, target, size);
  return static_cast<int32_t>(target);
}

namespace {

// The position moves on by what was transferred; after a failure it is not known.
void moved(int32_t handle, bool failed, size_t done) {
  Known known;
  if (!knownOf(handle, &known)) return;
  if (failed) {
    forget(handle);
  } else {
    remember(handle, known.position + static_cast<int64_t>(done), known.size);
  }
}

}  // namespace

int32_t fileRead(int32_t handle, void* address, int32_t count) {
  if (count <= 0) return 0;
  size_t done = 0;
  bool failed = NuvFileRead(handle, static_cast<size_t>(count), address, &done) != 0;
  moved(handle, failed, done);
  if (failed) return 0;
  return static_cast<int32_t>(done);
}

int32_t fileWrite(int32_t handle, const void* address, int32_t count) {
  if (count <= 0) return 0;
  size_t done = 0;
  bool failed = NuvFileWrite(handle, static_cast<size_t>(count), address, &done) != 0;
  moved(handle, failed, done);
  if (failed) return 0;
  return static_cast<int32_t>(done);
}

namespace {

// The runtime's file reference is the descriptor itself, and the runtime has no positioned
// transfer: pread and pwrite go to the descriptor directly. Interrupted calls are repeated, a
// partial one continues where it stopped.
template <typename Transfer>
int32_t transferAt(int32_t count, int32_t offset, Transfer&& transfer) {
  if (count <= 0) return 0;
  if (offset < 0 || int64_t(offset) + count > INT32_MAX) {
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

}  // namespace

int32_t fileReadAt(int32_t handle, void* address, int32_t count, int32_t offset) {
  auto* bytes = static_cast<unsigned char*>(address);
  return transferAt(count, offset, [&](size_t from, size_t size, off_t at) {
    return ::pread(handle, bytes + from, size, at);
  });
}

int32_t fileWriteAt(int32_t handle, const void* address, int32_t count, int32_t offset) {
  auto* bytes = static_cast<const unsigned char*>(address);
  int32_t done = transferAt(count, offset, [&](size_t from, size_t size, off_t at) {
    return ::pwrite(handle, bytes + from, size, at);
  });
  // The file is at least as long as what was written: seeks within it need no length query.
  Known known;
  if (done > 0 && knownOf(handle, &known)) {
    remember(handle, known.position, std::max<int64_t>(known.size, int64_t(offset) + done));
  }
  return done;
}

int32_t fileTruncate(int32_t handle, int32_t length) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  Known known;
  bool wasKnown = knownOf(handle, &known);
  forget(handle);
  if (NuvFileSetSize(handle, length) != 0) return -1;
  if (NuvFileSetPosition(handle, length) != 0) return -1;
  if (wasKnown) remember(handle, length, length);
  return 0;
}

int32_t fileDelete(const char* path) { return NuvFileDelete(path); }

int64_t fileRemaining(int32_t handle) {
  int64_t position, size;
  if (NuvFileGetPosition(handle, &position) != 0 || NuvFileGetSize(handle, &size) != 0) return -1;
  return size > position ? size - position : 0;
}
