// Registered window messages and the windows that receive them, reduced to what a program needs
// to hand a message to a running instance of itself: a receiving window identified by its class
// and window name, and a synchronous send that returns once the receiver has handled the message.
//
// A window listens on the socket (user_socket.h) of kind "window" named CLASS NUL WINDOWNAME in
// the current user's runtime folder, where no other user can reach it. One message travels per
// connection, as one packet:
//
//   OFFSET  SIZE  DESCRIPTION
//      0      4   message number (UINT)
//      4      4   zero
//      8      8   wParam
//     16      8   lParam
//
// and the receiver answers with one 8-byte packet, the handler's LRESULT, then closes. All values
// are in host byte order: both ends run on the same machine. A packet of any other size, or a
// peer running as another user, is refused without calling the handler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/unique_fd.h"
#include "platform/win_types.h"

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr std::size_t kMessagePacketSize = 4 + 4 + 8 + 8;  // message, zero, wParam, lParam
inline constexpr std::size_t kReplyPacketSize = 8;                 // LRESULT
// How long a receiver waits for the packet of a sender that has connected, in milliseconds.
inline constexpr int kSenderPatienceMs = 1000;

// The number of the message registered under `name`: the same in every process for names equal
// without regard to ASCII case, in 0xC000..0xFFFF. 0 for an empty name.
UINT registerWindowMessage(std::string_view name);

// A window receiving messages on the thread that calls dispatch. Closing it (destruction) stops
// the listening; senders then find no window.
class MessageWindow {
 public:
  using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

  // Creates the window `windowName` of class `className`. Fails with ERROR_ALREADY_EXISTS when a
  // window of that class and name already listens for this user, or the system's error code.
  static std::optional<MessageWindow> create(std::string_view className,
                                             std::string_view windowName, DWORD* error);

  MessageWindow(MessageWindow&& other) noexcept = default;
  MessageWindow& operator=(MessageWindow&& other) noexcept = default;
  // Removes the socket's name: later senders find no window.
  ~MessageWindow();

  // Readable when a sender waits: watch it with the thread's event loop and call dispatch.
  int fd() const { return listener_.get(); }

  // Receives one waiting message, if any, calls `handler` with it and sends the handler's result
  // back to the sender, whose send then returns. Returns whether the handler was called. Waits at
  // most kSenderPatienceMs for a connected sender's packet; never waits when nobody connected.
  bool dispatch(const Handler& handler) const;

 private:
  MessageWindow(UniqueFd listener, std::string path)
      : listener_(std::move(listener)), path_(std::move(path)) {}
  UniqueFd listener_;  // listening, non-blocking
  std::string path_;   // the socket file while listener_ listens; empty once moved from
};

// Sends `message` to the window `windowName` of class `className` of the current user and waits
// until its thread has handled it: however long that takes when `patienceMs` is negative, else at
// most about that many milliseconds. Returns the handler's result, or nothing with *error set:
// ERROR_INVALID_WINDOW_HANDLE when no such window exists, ERROR_ACCESS_DENIED when the window
// belongs to another user, ERROR_TIMEOUT when the receiver did not answer in time,
// ERROR_GEN_FAILURE when it closed without answering, or the system's error code. *receiver,
// when given, is set to the receiving process's id once connected.
std::optional<LRESULT> sendWindowMessage(std::string_view className, std::string_view windowName,
                                         UINT message, WPARAM wParam, LPARAM lParam,
                                         DWORD* error, int patienceMs = -1,
                                         pid_t* receiver = nullptr);
