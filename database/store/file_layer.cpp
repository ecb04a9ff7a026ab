#include "database/store/file_layer.h"

#include <cerrno>

#include "runtime-interface/nuv_runtime.h"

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
  if ((mode & kFileModeTruncate) && NuvFileSetSize(ref, 0) != 0) {
    int code = errno;
    NuvFileClose(ref);
    errno = code;
    return -1;
  }
  return ref;
}

int32_t fileClose(int32_t handle) {
  NuvFileClose(handle);
  return 0;
}

int32_t fileSeek(int32_t handle, int32_t offset, int origin) {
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
  if (NuvFileSetPosition(handle, target) != 0) return -1;
  return static_cast<int32_t>(target);
}

int32_t fileRead(int32_t handle, void* address, int32_t count) {
  if (count <= 0) return 0;
  size_t done = 0;
  if (NuvFileRead(handle, static_cast<size_t>(count), address, &done) != 0) return 0;
  return static_cast<int32_t>(done);
}

int32_t fileWrite(int32_t handle, const void* address, int32_t count) {
  if (count <= 0) return 0;
  size_t done = 0;
  if (NuvFileWrite(handle, static_cast<size_t>(count), address, &done) != 0) return 0;
  return static_cast<int32_t>(done);
}

int32_t fileTruncate(int32_t handle, int32_t length) {
  if (length < 0) {
    errno = EINVAL;
    return -1;
  }
  if (NuvFileSetSize(handle, length) != 0) return -1;
  if (NuvFileSetPosition(handle, length) != 0) return -1;
  return 0;
}

int32_t fileDelete(const char* path) { return NuvFileDelete(path); }

int64_t fileRemaining(int32_t handle) {
  int64_t position, size;
  if (NuvFileGetPosition(handle, &position) != 0 || NuvFileGetSize(handle, &size) != 0) return -1;
  return size > position ? size - position : 0;
}
