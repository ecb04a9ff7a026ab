/*
 * Finds and checks the user's private runtime folder, turns object names into paths inside it, and
 * builds Unix sockets on those paths. userObjectPath calls userRuntimeFolder each time, so the
 * folder is checked again on every use. userSocketAddress feeds listenUserSocket and
 * connectUserSocket. listenUserSocket uses a connect probe to tell a stale socket file from one
 * that another process still listens on.
 */
#include "platform/user_socket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room left in a socket path for KIND "-" NAME before names are cut.
constexpr std::size_t kSocketNameRoom = 48;
// One byte of sun_path is kept for the terminating NUL that userSocketAddress copies in.
constexpr std::size_t kSocketPathLimit = sizeof(sockaddr_un{}.sun_path) - 1;
// 33 bytes in all: "~" followed by two 16-digit hex halves.
constexpr std::size_t kHashSuffixSize = 1 + 32;  // "~" and 128 bits in hex

// FNV-1a over `text` from `basis`; two bases give the 128 bits of a cut name's suffix.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (unsigned char c : text) {
    hash ^= c;
    // The 64-bit FNV prime. Unsigned overflow wraps, which the hash relies on.
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Whether `path` is a real folder of the current user that nobody else may enter; errno set
// when not.
bool privateFolder(const std::string& path) {
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) return false;
  // lstat does not follow links, so a symbolic link fails S_ISDIR. Any group or other permission
  // bit (mask 077) also refuses the folder.
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

std::optional<std::string> ensurePrivateFolder(const std::string& path) {
  // EEXIST is tolerated because an existing folder is then put through the same ownership and mode
  // check as a new one.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!privateFolder(path)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> userRuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && runtime[0] == '/' &&
      std::strlen(runtime) + 4 + kSocketNameRoom <= kSocketPathLimit) {
    // errno is restored so a refused runtime folder leaves no EACCES behind when the /tmp fallback
    // succeeds. If the runtime folder passes but its "nuv" subfolder is refused, no fallback is
    // tried.
    const int saved = errno;
    if (privateFolder(runtime)) return ensurePrivateFolder(std::string(runtime) + "/nuv");
    errno = saved;
  }
  return ensurePrivateFolder("/tmp/nuv-" + std::to_string(::geteuid()));
}

std::optional<std::string> userObjectPath(std::string_view kind, std::string_view name,
                                          std::size_t limit) {
  std::optional<std::string> folder = userRuntimeFolder();
  if (!folder) return std::nullopt;
  std::string path = *folder + "/" + std::string(kind) + "-";
  const std::size_t stem = path.size();
  // Also caps the file name after the folder and "/" at NAME_MAX.
  limit = std::min(limit, folder->size() + 1 + NAME_MAX);
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      path += static_cast<char>(c);
    } else {
      char escaped[4];
      // Three characters plus NUL fill the 4-byte buffer; for example '/' becomes "%2F" and NUL
      // becomes "%00".
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      path += escaped;
    }
  }
  if (path.size() > limit) {
    // The cut only trims the name part, so if the "KIND-" stem plus the 33-byte suffix already
    // exceed the limit, nothing fits.
    if (stem + kHashSuffixSize > limit) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    char suffix[kHashSuffixSize + 1];
    // The hash is taken over the unescaped name, with the FNV offset basis and a half-swapped
    // variant of it as the two bases.
    std::snprintf(suffix, sizeof suffix, "~%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(name, 0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv1a(name, 0x84222325cbf29ce4ULL)));
    // For example, with a limit of 108 the path is cut to 75 bytes and the suffix brings it back
    // to exactly 108.
    path.resize(limit - kHashSuffixSize);
    path += suffix;
  }
  return path;
}

std::optional<UserSocketAddress> userSocketAddress(std::string_view kind, std::string_view name) {
  std::optional<std::string> path = userObjectPath(kind, name, kSocketPathLimit);
  if (!path) return std::nullopt;
  UserSocketAddress result{};
  result.address.sun_family = AF_UNIX;
  // The path is at most kSocketPathLimit bytes, so it fits in sun_path together with its NUL.
  std::memcpy(result.address.sun_path, path->c_str(), path->size() + 1);
  // The address length counts the family field, the path and its NUL.
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
  return result;
}

UniqueFd listenUserSocket(int type, const UserSocketAddress& address) {
  const auto* raw = reinterpret_cast<const sockaddr*>(&address.address);
  UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  int bound = ::bind(fd.get(), raw, address.length);
  if (bound != 0 && errno == EADDRINUSE) {
    // A socket file nobody listens on is what a process that ended left behind.
    UniqueFd probe = connectUserSocket(type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC), address);
    // Only ECONNREFUSED means nobody listens. Any other outcome, a successful connect included,
    // leaves the file in place and reports EADDRINUSE.
    if (!probe.valid() && errno == ECONNREFUSED) {
      ::unlink(address.address.sun_path);
      bound = ::bind(fd.get(), raw, address.length);
    } else {
      errno = EADDRINUSE;
    }
  }
  if (bound != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
    // Closing the descriptor may change errno, so the bind or listen error is saved and put back.
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

UniqueFd connectUserSocket(int type, const UserSocketAddress& address) {
  UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
      0) {
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

namespace {
bool peerCredentials(int fd, ucred* credentials) {
  socklen_t size = sizeof *credentials;
  // SO_PEERCRED gives the credentials the peer had when the connection was made.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, credentials, &size) == 0;
}
}  // namespace

bool peerIsCurrentUser(int fd) {
  ucred credentials{};
  return peerCredentials(fd, &credentials) && credentials.uid == ::geteuid();
}

pid_t peerProcess(int fd) {
  ucred credentials{};
  // A failed query yields 0, which callers take as an unknown process.
  return peerCredentials(fd, &credentials) ? credentials.pid : 0;
}
