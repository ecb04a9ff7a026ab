/*
 * Builds per-user addresses in the kernel's abstract Unix socket namespace and opens close-on-exec
 * sockets bound or connected to them. On failure the socket is closed and errno still holds the
 * error from the failing call. Names too long for sun_path are cut and given a hash of the full
 * name.
 */
#include "platform/abstract_socket.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// FNV-1a over `text` from `basis`; two bases give the 128 bits of a cut name's suffix.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

AbstractAddress abstractAddress(std::string_view kind, std::string_view name) {
  AbstractAddress result{};
  result.address.sun_family = AF_UNIX;
  std::string full = "nuv-" + std::to_string(::geteuid()) + "-" + std::string(kind) + "-";
  full += name;
  // sun_path[0] stays NUL: that selects the abstract namespace.
  constexpr std::size_t kCapacity = sizeof(result.address.sun_path) - 1;
  // sun_path holds 108 bytes on Linux, so 107 remain after the leading NUL. The suffix is "~" plus
  // 32 hex digits, 33 characters, so a cut name keeps its first 74 characters.
  if (full.size() > kCapacity) {
    char suffix[34];
    std::snprintf(suffix, sizeof suffix, "~%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(full, 0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(fnv1a(full, 0x84222325cbf29ce4ULL)));
    full.resize(kCapacity - std::strlen(suffix));
    full += suffix;
  }
  std::memcpy(result.address.sun_path + 1, full.data(), full.size());
  // The length stops at the last name byte. Abstract names are not NUL-terminated, and any byte
  // counted here would become part of the name.
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
  return result;
}

UniqueFd bindAbstract(int type, const AbstractAddress& address) {
  UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fd;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
    // errno is saved because closing the socket in reset may overwrite it.
    const int error = errno;
    fd.reset();
    errno = error;
  }
  return fd;
}

UniqueFd connectAbstract(int type, const AbstractAddress& address) {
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

bool peerIsCurrentUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // SO_PEERCRED gives the credentials the peer had when the connection was made.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::geteuid();
}
