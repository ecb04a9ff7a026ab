// Files over POSIX descriptors with 64-bit positions. Every operation returns 0 or the errno of
// the failing call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime-interface/nuv_runtime.h"

namespace {
// Falls back to EIO when errno is 0, so a failed call never returns the success code 0.
NuvErr lastError() { return errno ? errno : EIO; }

// References 0 to 2 are never handed out: a process started without standard streams would
// otherwise get one, and callers treat 0 as "no file".
int aboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  // Moves the descriptor to the lowest free number of 3 or more and closes the original. errno is
  // saved across close, so a failed move reports its own error.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int code = errno;
  ::close(fd);
  errno = code;
  return moved;
}
}  // namespace

extern "C" {

NuvErr NuvFileOpen(const char* path, int permission, NuvFileRef* ref) {
  // Any ReadWrite bit opens the file read-write; otherwise it opens read-only.
  int flags = (permission & kNuvFilePermissionReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = ::open(path, flags);
  if (fd >= 0) fd = aboveStandardStreams(fd);
  if (fd < 0) return lastError();
  *ref = fd;
  return 0;
}

NuvErr NuvFileCreate(const char* path) {
  // O_EXCL makes this fail when the path already exists. The descriptor is closed at once, so the
  // call only creates the file.
  int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return lastError();
  ::close(fd);
  return 0;
}

NuvErr NuvFileClose(NuvFileRef ref) { return ::close(ref) == 0 ? 0 : lastError(); }

NuvErr NuvFileDelete(const char* path) { return ::unlink(path) == 0 ? 0 : lastError(); }

// Reads until count bytes, end of file or an error, and retries on EINTR. End of file returns 0
// with *done below count, so callers must check *done.
NuvErr NuvFileRead(NuvFileRef ref, size_t count, void* buffer, size_t* done) {
  size_t total = 0;
  while (total < count) {
    ssize_t n = ::read(ref, static_cast<char*>(buffer) + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return lastError();
    }
    if (n == 0) break;  // end of file
    total += static_cast<size_t>(n);
  }
  *done = total;
  return 0;
}

// Like NuvFileRead, it retries on EINTR and reports in *done how many bytes were written before an
// error.
NuvErr NuvFileWrite(NuvFileRef ref, size_t count, const void* buffer, size_t* done) {
  size_t total = 0;
  while (total < count) {
    ssize_t n = ::write(ref, static_cast<const char*>(buffer) + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return lastError();
    }
    total += static_cast<size_t>(n);
  }
  *done = total;
  return 0;
}

NuvErr NuvFileGetPosition(NuvFileRef ref, int64_t* position) {
  off_t at = ::lseek(ref, 0, SEEK_CUR);
  if (at < 0) return lastError();
  *position = at;
  return 0;
}

NuvErr NuvFileSetPosition(NuvFileRef ref, int64_t position) {
  // A negative position is refused before lseek, and errno is set to EINVAL as well.
  if (position < 0) return errno = EINVAL;
  return ::lseek(ref, position, SEEK_SET) < 0 ? lastError() : 0;
}

NuvErr NuvFileGetSize(NuvFileRef ref, int64_t* size) {
  struct stat status;
  if (::fstat(ref, &status) != 0) return lastError();
  *size = status.st_size;
  return 0;
}

NuvErr NuvFileSetSize(NuvFileRef ref, int64_t size) {
  if (size < 0) return errno = EINVAL;
  return ::ftruncate(ref, size) == 0 ? 0 : lastError();
}

NuvErr NuvFileLock(NuvFileRef ref) {
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
  return ::flock(ref, LOCK_EX | LOCK_NB) == 0 ? 0 : lastError();
}

NuvErr NuvFileLockShared(NuvFileRef ref) {
  return ::flock(ref, LOCK_SH | LOCK_NB) == 0 ? 0 : lastError();
}

NuvErr NuvFileRename(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? 0 : lastError();
}

}  // extern "C"
