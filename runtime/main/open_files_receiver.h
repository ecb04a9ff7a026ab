// The first instance's end of the document hand-off (kNuvOpenFilesMessage in
// runtime-interface/nuv_runtime.h): the window of class kNuvUtilityWindowClass named after the
// program's file name, served by a thread of its own so that a sender is answered at once even
// while the script thread is busy (a long import, for example).
//
// While it handles "NuvOpenFiles" it reads the section kNuvFileOpenPrefix + the decimal text of
// lParam (as a signed 32-bit key) into private memory, the size checked first, and answers the
// sender with the number of documents read (0 for a missing section or a malformed block, and
// for other messages). Then the documents go to the target thread's callback queue: the
// application adds them when its script thread next runs its loop.
//
// "NuvReleaseFiles" (kNuvReleaseFilesMessage) carries a block the same way. While the
// application accepts such requests (acceptReleaseRequests), its paths wait until the target
// thread takes them (takeReleaseRequests), each path once however often it is asked for, and the
// sender is answered with the number of paths in the block; otherwise with 0.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/win_types.h"
#include "runtime-interface/nuv_runtime.h"

class MessageWindow;

// The largest file-argument block a receiver reads.
inline constexpr std::size_t kFileArgsLimit = 16 << 20;

class OpenFilesReceiver {
 public:
  using Deliver = void (*)(void* context, const std::vector<std::string>& documents);

  // Creates the window named `windowName` and starts serving it; deliver(context, documents)
  // runs on `target` (a runtime thread) for each hand-off. `context` must stay valid while
  // hand-offs are queued for `target`, which may be after the receiver is gone. Nothing, with
  // *error set as MessageWindow::create sets it, when the window cannot be made.
  static std::unique_ptr<OpenFilesReceiver> create(NuvThread target,
                                                   const std::string& windowName, Deliver deliver,
                                                   void* context, DWORD* error);
  // Stops serving and removes the window: later senders find none. Hand-offs already answered
  // stay queued on the target thread.
  ~OpenFilesReceiver();
  OpenFilesReceiver(const OpenFilesReceiver&) = delete;
  OpenFilesReceiver& operator=(const OpenFilesReceiver&) = delete;

  // Whether release requests are taken from now on (at first they are not).
  void acceptReleaseRequests(bool accept) { acceptingReleases_ = accept; }
  // The paths of the release requests received since the last call, in the order received.
  std::vector<std::string> takeReleaseRequests();

  // The documents of the section named by `key`, or nothing (missing, oversized or malformed).
  static std::optional<std::vector<std::string>> readSection(int key);

 private:
  OpenFilesReceiver(std::unique_ptr<MessageWindow> window, NuvThread target, Deliver deliver,
                    void* context, UniqueFd stopRead, UniqueFd stopWrite);
  void serve();
  void handleOne();

  std::unique_ptr<MessageWindow> window_;
  NuvThread target_;
  Deliver deliver_;
  void* context_;
  UniqueFd stopRead_, stopWrite_;     // a byte on the pipe ends serve()
  std::atomic<bool> acceptingReleases_{false};
  std::mutex releaseMutex_;
  std::vector<std::string> releaseRequests_;  // guarded by releaseMutex_
  std::thread thread_;
};
