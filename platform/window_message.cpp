/*
 * Carries a Windows-style window message between processes of the same user over a SOCK_SEQPACKET
 * Unix socket named after the class and window names. MessageWindow::create listens on that
 * socket, and each dispatch accepts one connection, reads one fixed-size packet, runs the handler
 * and sends back its result. sendWindowMessage connects, checks that the receiver runs as the same
 * user, sends the packet and waits for the reply. Both ends go through userSocketAddress, so both
 * reach the same path.
 */
#include "platform/window_message.h"

#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/user_socket.h"

namespace {

// The message sits at offset 0, wParam at 8 and lParam at 16. The sender zero-fills the packet, so
// any bytes between fields are zero.
constexpr std::size_t kMessageOffset = 0;
constexpr std::size_t kWParamOffset = 8;
constexpr std::size_t kLParamOffset = 16;
static_assert(kLParamOffset + sizeof(LPARAM) == kMessagePacketSize);
static_assert(sizeof(LRESULT) == kReplyPacketSize);

std::optional<UserSocketAddress> windowAddress(std::string_view className,
                                               std::string_view windowName) {
  std::string name(className);
  // The NUL separator keeps ("ab","c") apart from ("a","bc"); userObjectPath later escapes it as
  // %00.
  name.push_back('\0');
  name += windowName;
  return userSocketAddress("window", name);
}

std::optional<LRESULT> failWith(DWORD* error, DWORD code) {
  if (error) *error = code;
  return std::nullopt;
}

// With errno at 0 there is no cause to map, so a generic failure is reported instead of success.
DWORD lastSystemError() { return errno ? errorFromErrno(errno) : ERROR_GEN_FAILURE; }

ssize_t receiveRetrying(int fd, void* buffer, std::size_t size, int flags) {
  ssize_t got;
  do {
    got = ::recv(fd, buffer, size, flags);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

UINT registerWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  // Upper-case ASCII is folded, so "Foo" and "foo" give the same message number.
  std::uint32_t hash = 0x811c9dc5;  // FNV-1a over the lower-cased name
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hash ^= (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
    hash *= 0x01000193;
  }
  // Keeps 14 bits of the hash, which places every result in 0xC000..0xFFFF.
  return 0xC000 + (hash & 0x3FFF);
}

std::optional<MessageWindow> MessageWindow::create(std::string_view className,
                                                   std::string_view windowName, DWORD* error) {
  const std::optional<UserSocketAddress> address = windowAddress(className, windowName);
  UniqueFd listener;
  // The listener is non-blocking, so dispatch's accept4 returns at once when no sender is waiting.
  if (address) listener = listenUserSocket(SOCK_SEQPACKET | SOCK_NONBLOCK, *address);
  if (!listener.valid()) {
    if (error) *error = errno == EADDRINUSE ? ERROR_ALREADY_EXISTS : lastSystemError();
    return std::nullopt;
  }
  // The path is kept so the destructor can remove the socket file.
  return MessageWindow(std::move(listener), address->address.sun_path);
}

MessageWindow::~MessageWindow() {
  // The socket file is removed only while this object still holds a listener and a path.
  if (listener_.valid() && !path_.empty()) ::unlink(path_.c_str());
}

bool MessageWindow::dispatch(const Handler& handler) const {
  UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  // Returns false when no connection is pending or the peer runs as another user. The connection
  // closes on return in both cases.
  if (!connection.valid() || !peerIsCurrentUser(connection.get())) return false;

  pollfd waiting{connection.get(), POLLIN, 0};
  int ready;
  do {
    // Gives a connected sender at most kSenderPatienceMs to deliver its packet, retrying when a
    // signal interrupts the wait.
    ready = ::poll(&waiting, 1, kSenderPatienceMs);
  } while (ready < 0 && errno == EINTR);
  if (ready != 1) return false;

  // MSG_TRUNC makes recv report the packet's real size, so a longer packet is seen as such.
  unsigned char packet[kMessagePacketSize];
  // Only a packet of exactly kMessagePacketSize bytes is accepted. A shorter one, or a longer one
  // whose extra bytes were cut off, is dropped.
  if (receiveRetrying(connection.get(), packet, sizeof packet, MSG_TRUNC | MSG_DONTWAIT) !=
      static_cast<ssize_t>(kMessagePacketSize)) {
    return false;
  }
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::memcpy(&message, packet + kMessageOffset, sizeof message);
  std::memcpy(&wParam, packet + kWParamOffset, sizeof wParam);
  std::memcpy(&lParam, packet + kLParamOffset, sizeof lParam);

  const LRESULT result = handler(message, wParam, lParam);
  // The sender may have gone: its loss is not the receiver's failure.
  (void)::send(connection.get(), &result, sizeof result, MSG_NOSIGNAL);
  return true;
}

std::optional<LRESULT> sendWindowMessage(std::string_view className, std::string_view windowName,
                                         UINT message, WPARAM wParam, LPARAM lParam,
                                         DWORD* error, int patienceMs, pid_t* receiver) {
  const std::optional<UserSocketAddress> address = windowAddress(className, windowName);
  if (!address) return failWith(error, lastSystemError());
  UniqueFd connection = connectUserSocket(SOCK_SEQPACKET, *address);
  if (!connection.valid()) {
    // Both errors mean that no window listens under the name.
    return failWith(error, errno == ECONNREFUSED || errno == ENOENT ? ERROR_INVALID_WINDOW_HANDLE
                                                                    : lastSystemError());
  }
  if (!peerIsCurrentUser(connection.get())) return failWith(error, ERROR_ACCESS_DENIED);
  if (receiver) *receiver = peerProcess(connection.get());
  if (patienceMs >= 0) {
    // For example, a patience of 2500 ms becomes {2 s, 500000 µs}. A negative patience sets no
    // timeout, so the send and the reply may wait without limit.
    timeval patience{patienceMs / 1000, (patienceMs % 1000) * 1000};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  }

  unsigned char packet[kMessagePacketSize] = {};
  std::memcpy(packet + kMessageOffset, &message, sizeof message);
  std::memcpy(packet + kWParamOffset, &wParam, sizeof wParam);
  std::memcpy(packet + kLParamOffset, &lParam, sizeof lParam);
  if (::send(connection.get(), packet, sizeof packet, MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sizeof packet)) {
    return failWith(error, lastSystemError());
  }

  LRESULT result;
  const ssize_t got = receiveRetrying(connection.get(), &result, sizeof result, MSG_TRUNC);
  // The receive timeout set above surfaces as EAGAIN or EWOULDBLOCK.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return failWith(error, ERROR_TIMEOUT);
  if (got < 0) return failWith(error, lastSystemError());
  // A reply of any other size, such as 0 when the receiver closes without answering, is a generic
  // failure.
  if (got != static_cast<ssize_t>(sizeof result)) return failWith(error, ERROR_GEN_FAILURE);
  return result;
}
