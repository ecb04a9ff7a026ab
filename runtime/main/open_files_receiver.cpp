/*
 * Serves the receiving window on a thread of its own: create makes the window and a stop pipe and
 * starts serve, which polls both and hands each ready message to handleOne until the destructor
 * writes to the pipe and joins. handleOne reads the section named by lParam through readSection;
 * open requests go as a heap-allocated Delivery to the target thread's callback queue, while
 * release requests are merged into a mutex-guarded list that takeReleaseRequests empties.
 */
#include "runtime/main/open_files_receiver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/shared_section.h"
#include "platform/window_message.h"
#include "runtime/main/file_args.h"

namespace {

struct NuvBlockFree {
  void operator()(char* block) const { NuvMemPtrDispose(block); }
};

// The section name for `key`, built as the sender builds it.
std::string sectionName(int key) {
  // An empty result, when the concatenation gives no block, makes readSection answer nothing.
  char number[64];
  NuvStrNumToStr(key, number);
  std::unique_ptr<char, NuvBlockFree> name(NuvStrDoCat(kNuvFileOpenPrefix, number));
  return name ? std::string(name.get()) : std::string();
}

// One hand-off on its way to the target thread; owned by the queue until delivered.
struct Delivery {
  OpenFilesReceiver::Deliver deliver;
  void* context;
  std::vector<std::string> documents;
};

// Runs on the target thread; taking ownership first frees the Delivery once deliver returns.
void deliverOnTarget(void* delivery, void*, void*, void*) {
  std::unique_ptr<Delivery> owned(static_cast<Delivery*>(delivery));
  owned->deliver(owned->context, owned->documents);
}

}  // namespace

std::unique_ptr<OpenFilesReceiver> OpenFilesReceiver::create(NuvThread target,
                                                              const std::string& windowName,
                                                              Deliver deliver, void* context,
                                                              DWORD* error) {
  std::optional<MessageWindow> window =
      MessageWindow::create(kNuvUtilityWindowClass, windowName, error);
  if (!window) return nullptr;
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    if (error) *error = errorFromErrno(errno);
    return nullptr;
  }
  std::unique_ptr<OpenFilesReceiver> receiver(new OpenFilesReceiver(
      std::make_unique<MessageWindow>(std::move(*window)), target, deliver, context,
      UniqueFd(stop[0]), UniqueFd(stop[1])));
  // The thread starts only once the receiver is built and owned; the raw pointer stays valid
  // because the destructor joins the thread before any member goes.
  receiver->thread_ = std::thread([raw = receiver.get()] { raw->serve(); });
  return receiver;
}

OpenFilesReceiver::OpenFilesReceiver(std::unique_ptr<MessageWindow> window, NuvThread target,
                                     Deliver deliver, void* context, UniqueFd stopRead,
                                     UniqueFd stopWrite)
    : window_(std::move(window)),
      target_(target),
      deliver_(deliver),
      context_(context),
      stopRead_(std::move(stopRead)),
      stopWrite_(std::move(stopWrite)) {}

OpenFilesReceiver::~OpenFilesReceiver() {
  // One byte on the stop pipe wakes poll and makes serve return, so the join does not wait for a
  // message that may never come.
  const char stop = 0;
  (void)!::write(stopWrite_.get(), &stop, 1);
  if (thread_.joinable()) thread_.join();
}

void OpenFilesReceiver::serve() {
  for (;;) {
    pollfd waiting[2] = {{window_->fd(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    // An interrupted poll is retried; any other failure ends serving for good.
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked first, so a pending stop wins over waiting messages.
    if (waiting[1].revents) return;
    if (waiting[0].revents) handleOne();
  }
}

void OpenFilesReceiver::handleOne() {
  // Registered once, on the first message handled.
  static const UINT openFiles = registerWindowMessage(kNuvOpenFilesMessage);
  static const UINT releaseFiles = registerWindowMessage(kNuvReleaseFilesMessage);
  std::optional<std::vector<std::string>> documents;
  window_->dispatch([&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    // Other messages, and release requests while they are not accepted, are answered 0 without
    // touching any section.
    if (message != openFiles && (message != releaseFiles || !acceptingReleases_)) return 0;
    documents = readSection(static_cast<std::int32_t>(lParam));
    if (!documents) return 0;
    if (message == releaseFiles) {
      const std::lock_guard<std::mutex> guard(releaseMutex_);
      // A path already waiting is skipped: two requests for /a before one takeReleaseRequests
      // leave one /a, yet each answer counts every path in its block.
      for (std::string& path : *documents) {
        if (std::find(releaseRequests_.begin(), releaseRequests_.end(), path) ==
            releaseRequests_.end()) {
          releaseRequests_.push_back(std::move(path));
        }
      }
      return static_cast<LRESULT>(documents->size());
    }
    // After a successful post the queue owns the delivery and deliverOnTarget frees it; on failure
    // it is freed here and the sender gets 0.
    auto* delivery = new Delivery{deliver_, context_, std::move(*documents)};
    // Read before posting: once posted, the target thread may free the delivery at any time.
    const auto count = static_cast<LRESULT>(delivery->documents.size());
    if (NuvThreadPostCallback(target_, deliverOnTarget, delivery, nullptr, nullptr, nullptr) !=
        0) {
      delete delivery;
      return 0;
    }
    return count;
  });
}

std::vector<std::string> OpenFilesReceiver::takeReleaseRequests() {
  const std::lock_guard<std::mutex> guard(releaseMutex_);
  // Swaps in an empty list, so requests arriving afterwards start a new batch.
  return std::exchange(releaseRequests_, {});
}

std::optional<std::vector<std::string>> OpenFilesReceiver::readSection(int key) {
  const std::string name = sectionName(key);
  if (name.empty()) return std::nullopt;
  DWORD error = ERROR_SUCCESS;
  std::optional<SharedSection> section = SharedSection::open(name, &error);
  if (!section) return std::nullopt;
  // Copies the block out of the shared section before parsing, so the sender's later writes cannot
  // reach the parsed bytes.
  std::optional<std::vector<unsigned char>> bytes = section->read(kFileArgsLimit, &error);
  if (!bytes) return std::nullopt;
  return parseFileArgs(bytes->data(), bytes->size());
}
