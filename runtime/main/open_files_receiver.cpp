#include "runtime/main/open_files_receiver.h"

#include <glib-unix.h>
#include <glib.h>

#include <cstdint>

#include "platform/shared_section.h"
#include "platform/window_message.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/main/file_args.h"

namespace {

struct NuvBlockFree {
  void operator()(char* block) const { NuvMemPtrDispose(block); }
};

// The section name for `key`, built as the sender builds it.
std::string sectionName(int key) {
  char number[64];
  NuvStrNumToStr(key, number);
  std::unique_ptr<char, NuvBlockFree> name(NuvStrDoCat(kNuvFileOpenPrefix, number));
  return name ? std::string(name.get()) : std::string();
}

gboolean onReadable(gint, GIOCondition, gpointer receiver) {
  static_cast<OpenFilesReceiver*>(receiver)->onMessageWaiting();
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::unique_ptr<OpenFilesReceiver> OpenFilesReceiver::create(GMainContext* context,
                                                              const std::string& windowName,
                                                              Deliver deliver, DWORD* error) {
  std::optional<MessageWindow> window =
      MessageWindow::create(kNuvUtilityWindowClass, windowName, error);
  if (!window) return nullptr;
  std::unique_ptr<OpenFilesReceiver> receiver(new OpenFilesReceiver(
      std::make_unique<MessageWindow>(std::move(*window)), std::move(deliver)));
  receiver->watch_ = g_unix_fd_source_new(receiver->window_->fd(), G_IO_IN);
  g_source_set_callback(receiver->watch_, G_SOURCE_FUNC(onReadable),
                        receiver.get(), nullptr);
  g_source_attach(receiver->watch_, context);
  return receiver;
}

OpenFilesReceiver::OpenFilesReceiver(std::unique_ptr<MessageWindow> window, Deliver deliver)
    : window_(std::move(window)), deliver_(std::move(deliver)) {}

OpenFilesReceiver::~OpenFilesReceiver() {
  if (watch_) {
    g_source_destroy(watch_);
    g_source_unref(watch_);
  }
}

std::optional<std::vector<std::string>> OpenFilesReceiver::readSection(int key) {
  const std::string name = sectionName(key);
  if (name.empty()) return std::nullopt;
  DWORD error = ERROR_SUCCESS;
  std::optional<SharedSection> section = SharedSection::open(name, &error);
  if (!section) return std::nullopt;
  std::optional<SectionView> view = section->map(&error);
  if (!view) return std::nullopt;
  return parseFileArgs(view->data(), view->size());
}

void OpenFilesReceiver::onMessageWaiting() {
  static const UINT openFiles = registerWindowMessage(kNuvOpenFilesMessage);
  std::optional<std::vector<std::string>> documents;
  window_->dispatch([&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    if (message != openFiles) return 0;
    documents = readSection(static_cast<std::int32_t>(lParam));
    return documents ? 1 : 0;
  });
  if (documents) deliver_(std::move(*documents));
}
