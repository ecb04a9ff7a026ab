// The first instance's end of the document hand-off (kNuvOpenFilesMessage in
// runtime-interface/nuv_runtime.h): the window of class kNuvUtilityWindowClass named after the
// program's file name, watched by the script thread's main loop.
//
// While it handles "NuvOpenFiles" it opens the section kNuvFileOpenPrefix + the decimal text of
// lParam (as a signed 32-bit key), reads the file-argument block and closes the section again,
// then answers the sender (1 when documents were read, 0 otherwise), and only then hands the
// documents on, so the sender never waits for the application's handling. A missing section or a
// malformed block is dropped and answered with 0; other messages are answered with 0.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

typedef struct _GMainContext GMainContext;
class MessageWindow;

class OpenFilesReceiver {
 public:
  using Deliver = std::function<void(std::vector<std::string> documents)>;

  // Creates the window named `windowName` and watches it on `context` (which must outlive the
  // receiver); `deliver` runs on that context's thread with the documents of each hand-off.
  // Nothing, with *error set as MessageWindow::create sets it, when the window cannot be made.
  static std::unique_ptr<OpenFilesReceiver> create(GMainContext* context,
                                                   const std::string& windowName, Deliver deliver,
                                                   DWORD* error);
  ~OpenFilesReceiver();
  OpenFilesReceiver(const OpenFilesReceiver&) = delete;
  OpenFilesReceiver& operator=(const OpenFilesReceiver&) = delete;

  // The documents of the section named by `key`, or nothing (missing section, malformed block).
  static std::optional<std::vector<std::string>> readSection(int key);

  // Handles a waiting message (the window's watch calls this).
  void onMessageWaiting();

 private:
  OpenFilesReceiver(std::unique_ptr<MessageWindow> window, Deliver deliver);

  std::unique_ptr<MessageWindow> window_;
  Deliver deliver_;
  struct _GSource* watch_ = nullptr;  // attached, referenced
};
