// FileSystem
//   getFileInfo(path[, followLinks])
//                        undefined when nothing is at the path, else
//                        { path, size, modified (Date), directory (boolean), file (boolean),
//                          link (boolean), identity } where identity is a text equal for two
//                        paths of one file (links included) and different for different files;
//                        followLinks false describes a symbolic link itself (link true)
//   makeDirectory(path)  creates the folder and its missing parents; true when it exists after
//   listDirectory(path)  the names in a folder (without "." and ".."), sorted; undefined when
//                        the folder cannot be read
//   deleteFile(path)     true when the file was removed
//   readChunk(path[, max])  the file's bytes (at most `max` of them) as a Chunk, or undefined
//                        when it cannot be read
//   readGzipChunk(path[, max])
//                        the decompressed bytes of a gzip file (at most `max`), or undefined
//                        when it cannot be read or is not gzip data; a stream damaged or cut
//                        after its start yields what came before the damage
//   writeChunk(path, bytes[, offset])
//                        writes a Chunk (or ArrayBuffer / typed array) into the file, creating
//                        it when missing; at `offset` without truncating, else replacing the file
//   lockFile(refnum[, shared])
//                        takes the exclusive lock of an open file (a file reference such as an
//                        atom file's refnum), or with `shared` true the shared lock that several
//                        opens may hold at once, and returns true; when another open's lock is in
//                        the way, raises an Error with `code` EWOULDBLOCK and `inThisProcess`
//                        true when that open is one of this process's
//   renameFile(from, to) replaces `to` by `from`; true on success
//   getCurrentDirectory()  the process's working folder, an absolute path
//
// Paths are text in scripts and bytes on disk: a name that is not valid UTF-8 is given to
// scripts as pathToUtf16 makes it (runtime/core/utf.h), and every path argument is turned back
// into the same bytes.
#include <dirent.h>
#include <zlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/globals/globals.h"
#include "runtime/globals/path_text.h"

namespace {

// Argument `index` as a byte count: no limit when absent.
size_t limitArgument(txMachine* the, int index) {
  if (fxArgc(the) <= index || fxIsUndefined(the, fxArg(the, index))) return SIZE_MAX;
  const double max = fxToNumber(the, fxArg(the, index));
  return max > 0 ? static_cast<size_t>(std::min(max, 1e15)) : 0;
}

txSlot newChunk(txMachine* the, const std::string& bytes) {
  txSlot chunk = fxNewID(the, fxID(the, "Chunk"), {fxNumber(the, static_cast<double>(bytes.size()))});
  if (!bytes.empty()) std::memcpy(fxGetHostData(the, chunk), bytes.data(), bytes.size());
  return chunk;
}

void getFileInfo(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  const bool follow = fxArgc(the) < 2 || fxIsUndefined(the, fxArg(the, 1)) ||
                      fxToBoolean(the, fxArg(the, 1));
  struct stat status;
  if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return;
  txSlot info = fxNewObject(the);
  double milliseconds = static_cast<double>(status.st_mtim.tv_sec) * 1000.0 +
                        static_cast<double>(status.st_mtim.tv_nsec / 1000000);
  fxSetID(the, info, fxID(the, "path"), fxPathString(the, path));
  fxSetID(the, info, fxID(the, "size"), fxNumber(the, static_cast<double>(status.st_size)));
  fxSetID(the, info, fxID(the, "modified"),
          fxNewID(the, fxID(the, "Date"), {fxNumber(the, milliseconds)}));
  fxSetID(the, info, fxID(the, "directory"), fxBoolean(the, S_ISDIR(status.st_mode)));
  fxSetID(the, info, fxID(the, "file"), fxBoolean(the, S_ISREG(status.st_mode)));
  fxSetID(the, info, fxID(the, "link"), fxBoolean(the, S_ISLNK(status.st_mode)));
  fxSetID(the, info, fxID(the, "identity"),
          fxString(the, std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)));
  fxResult(the, info);
}

void makeDirectory(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      std::string prefix = path.substr(0, at);
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) break;
    }
  }
  struct stat status;
  fxResult(the, fxBoolean(the, ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)));
}

void listDirectory(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  DIR* directory = ::opendir(path.c_str());
  if (!directory) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  txSlot result = fxNewArray(the);
  for (size_t i = 0; i < names.size(); ++i) {
    fxSetAt(the, result, static_cast<uint32_t>(i), fxPathString(the, names[i]));
  }
  fxResult(the, result);
}

void deleteFile(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  fxResult(the, fxBoolean(the, ::unlink(path.c_str()) == 0));
}

void readChunk(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const size_t limit = limitArgument(the, 1);
  std::string bytes;
  char buffer[65536];
  ssize_t n = 0;
  while (bytes.size() < limit &&
         (n = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()))) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (n < 0) return;
  fxResult(the, newChunk(the, bytes));
}

void readGzipChunk(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  const size_t limit = limitArgument(the, 1);
  gzFile file = ::gzopen(path.c_str(), "rb");
  if (!file) return;
  std::string bytes;
  char buffer[65536];
  // gzread passes plain files through: only a file that starts with the gzip magic is taken.
  int n = 0;
  while (bytes.size() < limit &&
         (n = ::gzread(file, buffer,
                       static_cast<unsigned>(std::min(sizeof buffer, limit - bytes.size())))) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  const bool compressed = ::gzdirect(file) == 0;
  ::gzclose(file);
  if (!compressed || (n < 0 && bytes.empty())) return;
  fxResult(the, newChunk(the, bytes));
}

void writeChunk(txMachine* the) {
  std::string path = fxToPath(the, fxArg(the, 0));
  txSlot source = fxArg(the, 1);
  void* bytes = nullptr;
  size_t size = 0;
  if (!fxGetBytes(the, source, &bytes, &size)) {
    bytes = fxGetHostData(the, source);
    if (!bytes) fxThrowMessage(the, "TypeError", "writeChunk: expects a Chunk or bytes");
    size = static_cast<size_t>(fxToNumber(the, fxGetID(the, source, fxID(the, "length"))));
  }
  bool atOffset = fxArgc(the) > 2 && !fxIsUndefined(the, fxArg(the, 2));
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (atOffset ? 0 : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) fxError(the, errno);
  off_t offset = atOffset ? static_cast<off_t>(fxToNumber(the, fxArg(the, 2))) : 0;
  ssize_t written = ::pwrite(fd, bytes, size, offset);
  int code = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(size)) fxError(the, written < 0 ? code : EIO);
}

// The locks lockFile took in this process, by file identity and descriptor. An entry whose
// descriptor no longer refers to its file is stale (the file was closed) and is dropped.
struct HeldLock {
  dev_t device;
  ino_t inode;
  int fd;
};
std::mutex heldLocksMutex;
std::vector<HeldLock> heldLocks;

bool refersTo(int fd, dev_t device, ino_t inode) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

void lockFile(txMachine* the) {
  int fd = fxToInteger(the, fxArg(the, 0));
  bool shared = fxArgc(the) > 1 && fxToBoolean(the, fxArg(the, 1));
  NuvErr code = shared ? NuvFileLockShared(fd) : NuvFileLock(fd);
  if (code != 0 && code != EWOULDBLOCK) fxError(the, code);
  struct stat status;
  if (::fstat(fd, &status) != 0) fxErrorErrno(the, EBADF);
  bool inThisProcess = false;
  {
    std::lock_guard<std::mutex> guard(heldLocksMutex);
    std::erase_if(heldLocks, [&](const HeldLock& held) {
      return held.fd == fd || !refersTo(held.fd, held.device, held.inode);
    });
    if (code == 0) {
      heldLocks.push_back({status.st_dev, status.st_ino, fd});
    } else {
      inThisProcess = std::any_of(heldLocks.begin(), heldLocks.end(), [&](const HeldLock& held) {
        return held.device == status.st_dev && held.inode == status.st_ino;
      });
    }
  }
  if (code == 0) return fxResult(the, fxBoolean(the, true));
  std::string message = inThisProcess ? "lockFile: another open of the file in this process holds its lock"
                                      : std::string("lockFile: ") + std::strerror(code);
  txSlot error = fxNewID(the, fxID(the, "Error"), {fxString(the, message)});
  fxSetID(the, error, fxID(the, "code"), fxInteger(the, code));
  fxSetID(the, error, fxID(the, "inThisProcess"), fxBoolean(the, inThisProcess));
  fxThrow(the, error);
}

void renameFile(txMachine* the) {
  std::string from = fxToPath(the, fxArg(the, 0));
  std::string to = fxToPath(the, fxArg(the, 1));
  fxResult(the, fxBoolean(the, NuvFileRename(from.c_str(), to.c_str()) == 0));
}

void getCurrentDirectory(txMachine* the) {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) fxError(the, errno);
    buffer.resize(buffer.size() * 2);
  }
  fxResult(the, fxPathString(the, buffer.data()));
}

}  // namespace

void defineFileSystem(txMachine* the) {
  txSlot fileSystem = fxNewObject(the);
  fxSetID(the, fileSystem, fxID(the, "getFileInfo"),
          fxNewHostFunction(the, getFileInfo, 1, "getFileInfo"));
  fxSetID(the, fileSystem, fxID(the, "makeDirectory"),
          fxNewHostFunction(the, makeDirectory, 1, "makeDirectory"));
  fxSetID(the, fileSystem, fxID(the, "listDirectory"),
          fxNewHostFunction(the, listDirectory, 1, "listDirectory"));
  fxSetID(the, fileSystem, fxID(the, "readChunk"), fxNewHostFunction(the, readChunk, 1, "readChunk"));
  fxSetID(the, fileSystem, fxID(the, "readGzipChunk"),
          fxNewHostFunction(the, readGzipChunk, 1, "readGzipChunk"));
  fxSetID(the, fileSystem, fxID(the, "writeChunk"),
          fxNewHostFunction(the, writeChunk, 2, "writeChunk"));
  fxSetID(the, fileSystem, fxID(the, "lockFile"), fxNewHostFunction(the, lockFile, 1, "lockFile"));
  fxSetID(the, fileSystem, fxID(the, "renameFile"),
          fxNewHostFunction(the, renameFile, 2, "renameFile"));
  fxSetID(the, fileSystem, fxID(the, "deleteFile"),
          fxNewHostFunction(the, deleteFile, 1, "deleteFile"));
  fxSetID(the, fileSystem, fxID(the, "getCurrentDirectory"),
          fxNewHostFunction(the, getCurrentDirectory, 0, "getCurrentDirectory"));
  fxPutID(the, fxGlobal(the), fxID(the, "FileSystem"), fileSystem, kAttrDontEnum, kAttrDontEnum);
}
