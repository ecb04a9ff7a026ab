#include "platform/window_message.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/user_socket.h"

namespace {

constexpr char kClass[] = "window-message-test";

std::string uniqueWindow(const std::string& what) {
  return std::to_string(::getpid()) + "-" + what;
}

// Waits until a sender is waiting on `window`, then dispatches once.
bool dispatchWhenReady(const MessageWindow& window, const MessageWindow::Handler& handler) {
  pollfd waiting{window.fd(), POLLIN, 0};
  if (::poll(&waiting, 1, 5000) != 1) return false;
  return window.dispatch(handler);
}

// The address the window `name` of kClass listens on, for raw clients.
UserSocketAddress windowAddress(const std::string& name) {
  std::string full(kClass);
  full.push_back('\0');
  full += name;
  return userSocketAddress("window", full).value();
}

TEST(WindowMessage, RegisteredNumbersAreStableAndCaseBlind) {
  const UINT openFiles = registerWindowMessage("NuvOpenFiles");
  EXPECT_GE(openFiles, 0xC000u);
  EXPECT_LE(openFiles, 0xFFFFu);
  EXPECT_EQ(registerWindowMessage("nuvopenfiles"), openFiles);
  EXPECT_NE(registerWindowMessage("NuvOpenFile"), openFiles);
  EXPECT_EQ(registerWindowMessage(""), 0u);
}

TEST(WindowMessage, SendReturnsTheResultAfterTheReceiverHandledIt) {
  const std::string name = uniqueWindow("send");
  DWORD error = ERROR_SUCCESS;
  std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
  ASSERT_TRUE(window) << error;

  std::atomic<bool> handled{false};
  std::optional<LRESULT> result;
  bool handledBeforeReturn = false;
  std::thread sender([&] {
    DWORD sendError = ERROR_SUCCESS;
    result = sendWindowMessage(kClass, name, 0xC123, 7, -1234567890123LL, &sendError);
    handledBeforeReturn = handled;
  });
  UINT seenMessage = 0;
  WPARAM seenW = 0;
  LPARAM seenL = 0;
  EXPECT_TRUE(dispatchWhenReady(*window, [&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
    seenMessage = message, seenW = w, seenL = l;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    handled = true;
    return 42;
  }));
  sender.join();
  EXPECT_EQ(seenMessage, 0xC123u);
  EXPECT_EQ(seenW, 7u);
  EXPECT_EQ(seenL, -1234567890123LL);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
  EXPECT_TRUE(handledBeforeReturn);
}

TEST(WindowMessage, WindowNameIsTakenOnceAndFreedWithTheWindow) {
  const std::string name = uniqueWindow("once");
  DWORD error = ERROR_SUCCESS;
  {
    std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
    ASSERT_TRUE(window);
    EXPECT_FALSE(MessageWindow::create(kClass, name, &error));
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MessageWindow::create(kClass, name + "-other", &error)) << error;
  }
  EXPECT_FALSE(sendWindowMessage(kClass, name, 0xC000, 0, 0, &error));
  EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(MessageWindow::create(kClass, name, &error));
}

// A window closed while a sender waits in its queue (a first instance that ends) releases the
// sender with a failure instead of leaving it blocked.
TEST(WindowMessage, SenderIsReleasedWhenTheWindowCloses) {
  const std::string name = uniqueWindow("closing");
  DWORD error = ERROR_SUCCESS;
  std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
  ASSERT_TRUE(window);
  std::optional<LRESULT> result = 1;
  DWORD sendError = ERROR_SUCCESS;
  std::thread sender([&] { result = sendWindowMessage(kClass, name, 0xC000, 0, 0, &sendError); });
  pollfd waiting{window->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
  window.reset();
  sender.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(sendError, ERROR_GEN_FAILURE);
}

// Packets of the wrong size, and connections that send nothing, are dropped without calling the
// handler; the window keeps serving.
TEST(WindowMessage, MalformedPacketsNeverReachTheHandler) {
  const std::string name = uniqueWindow("malformed");
  DWORD error = ERROR_SUCCESS;
  std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
  ASSERT_TRUE(window);
  int calls = 0;
  const MessageWindow::Handler counting = [&](UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    return 0;
  };

  const std::size_t sizes[] = {1, kMessagePacketSize - 1, kMessagePacketSize + 1, 4096};
  for (std::size_t size : sizes) {
    UniqueFd client = connectUserSocket(SOCK_SEQPACKET, windowAddress(name));
    ASSERT_TRUE(client.valid());
    std::string packet(size, '\x5a');
    ASSERT_EQ(::send(client.get(), packet.data(), packet.size(), 0),
              static_cast<ssize_t>(size));
    EXPECT_FALSE(dispatchWhenReady(*window, counting)) << size;
    char reply[8];
    EXPECT_EQ(::recv(client.get(), reply, sizeof reply, 0), 0) << "refused without an answer";
  }
  {
    UniqueFd silent = connectUserSocket(SOCK_SEQPACKET, windowAddress(name));
    ASSERT_TRUE(silent.valid());
    EXPECT_FALSE(dispatchWhenReady(*window, counting));
  }
  EXPECT_EQ(calls, 0);

  std::thread sender([&] {
    DWORD sendError = ERROR_SUCCESS;
    EXPECT_TRUE(sendWindowMessage(kClass, name, 0xC000, 0, 0, &sendError));
  });
  EXPECT_TRUE(dispatchWhenReady(*window, counting));
  sender.join();
  EXPECT_EQ(calls, 1);
}

// A receiver that never handles the message: a patient sender waits, an impatient one gives up
// with ERROR_TIMEOUT after about its patience, knowing which process it tried.
TEST(WindowMessage, SenderPatienceEndsTheWaitForABusyReceiver) {
  const std::string name = uniqueWindow("busy");
  DWORD error = ERROR_SUCCESS;
  std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
  ASSERT_TRUE(window) << error;
  pid_t receiver = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sendWindowMessage(kClass, name, 0xC000, 0, 0, &error, 300, &receiver));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error, ERROR_TIMEOUT);
  EXPECT_EQ(receiver, ::getpid());
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// A process of another user cannot reach our window: the runtime folder keeps it out, and the
// credential check would refuse it at the window.
TEST(WindowMessage, OtherUsersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = uniqueWindow("other-user");
  DWORD error = ERROR_SUCCESS;
  std::optional<MessageWindow> window = MessageWindow::create(kClass, name, &error);
  ASSERT_TRUE(window);
  const UserSocketAddress address = windowAddress(name);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    UniqueFd client = connectUserSocket(SOCK_SEQPACKET, address);
    unsigned char packet[kMessagePacketSize] = {};
    if (!client.valid()) ::_exit(errno == EACCES ? 0 : 3);
    // Refused: the connection ends (or is reset) without an answer, maybe before the packet.
    if (::send(client.get(), packet, sizeof packet, MSG_NOSIGNAL) < 0) ::_exit(0);
    char reply[8];
    ::_exit(::recv(client.get(), reply, sizeof reply, 0) <= 0 ? 0 : 4);
  }
  int calls = 0;
  EXPECT_FALSE(dispatchWhenReady(*window, [&](UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    return 0;
  }));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
