// The application the runtime runs (NuvMainInitialize, NuvMainApplicationLoop, NuvMainTerminate).
//
// Finding it. The option "--app" names it (file_args.h); without the option it is "library".
// A value holding a '/' is a path: a folder holding main.js, or a script file. Any other value
// is the name of a folder holding main.js, looked up in order in: $NUV_APPS, the folder "apps"
// beside the executable, "../apps" and "../share/bramwick/apps" (installed) from the
// executable's folder, and the source tree's apps/ folder of the build.
//
// Its command line. Options that take a value as the next argument are listed in the file
// "value-options" of the application's folder, one per line ("--remove").
//
// What its scripts see. Besides the runtime's globals and the extensions, the global object
// Nuv.application:
//
//   name              the application's name (the folder's name, or the script's without ".js")
//   folder            absolute path of the application's folder
//   arguments         the arguments of this start after the program, as given
//   options           the options among them meant for the application ("-x", "--flag=1")
//   documents         the documents this start named, as absolute paths
//   exitStatus        the loop's exit status, 0 at first; writable. An exception no script
//                     caught in a callback sets it to 1 (the exception goes to stderr).
//   onOpenDocuments   null, or a function(paths) the application sets: called on the script
//                     thread with the absolute paths handed over by each later start of the
//                     program that named documents
//   firstInstance     true when this start holds the program's claim and receives documents;
//                     false in a later start that runs the application for its options
//   interrupted()     the number of the SIGINT or SIGTERM received, or 0: long work polls it
//   onInterrupt       null, or a function(signal) called from the loop after SIGINT or SIGTERM;
//                     without one the loop ends with status 128 + signal. A second signal ends
//                     the process at once.
//   hold()            keeps the application running until a matching release()
//   release()         ends one hold(); throws when none is held
//   quit([status])    ends the loop once the running callback returns; status (an integer)
//                     becomes exitStatus
//   setTimeout(f, ms) calls f() once after ms milliseconds (a negative or non-numeric delay
//                     counts as 0); returns an id for clearTimeout
//   clearTimeout(id)  cancels a timer that has not run; any other id is ignored
//   askRelease(paths) in a later start: asks the running instance of the program to let go for
//                     a moment of the files `paths` (absolute) that it holds open; true when it
//                     took the request, false when there is no running instance, it did not
//                     answer within a second, or this start is the first instance
//   acceptReleaseRequests(accept)  in the first instance: whether it takes release requests
//                     from now on (at first it does not, and askRelease in a later start answers
//                     false at once)
//   releaseRequests() in the first instance: the paths later starts asked it to let go of since
//                     the last call (an array, empty when none); long work polls it
//   pause(ms)         blocks the script thread for ms milliseconds (0 to 1000), without running
//                     the loop: callbacks and handed-over documents wait
//
// The loop ends after quit(), or as soon as nothing is pending: no hold, no timer, no posted
// callback and no window shown. A batch application therefore ends when its work is done, with exitStatus; an
// interactive one holds while its windows are open. Handed-over documents do not keep an
// application running, but every hand-off a later start was told succeeded reaches
// onOpenDocuments before the loop returns, even one that arrived while a script was busy.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/main/file_args.h"
#include "runtime/main/script_host.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;
class OpenFilesReceiver;

// The arguments of a start, parsed with the value options that the application they select
// declares: one per line in the file "value-options" of its folder (see file_args.h).
StartArguments startArguments(int argc, char** argv);

class Application {
 public:
  // Starts the application of `arguments` with `mode` (kNuvMode* bits). On failure returns the
  // NuvMainInitialize code and leaves *out empty.
  static NuvErr start(int mode, const StartArguments& arguments,
                      std::unique_ptr<Application>* out);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application of this process, or null outside NuvMainInitialize..NuvMainTerminate.
  static Application* current();

  int run();
  txMachine* machine() const { return host_.machine(); }

  // The operations behind Nuv.application (application_api.cpp).
  void hold() { ++holds_; }
  bool release();  // false when nothing is held
  // Raises (txException) when exitStatus cannot be set.
  void quit(std::optional<int> status);
  int setTimeout(txSlot function, double milliseconds);
  void clearTimeout(int id);
  // Runs timer `id` if it is still set (the timer sources call this).
  void fireTimer(int id);
  // Reports an exception no script caught in a loop callback and sets exitStatus to 1.
  void reportUncaught(txSlot exception);
  // False when this start is the first instance or the running one did not take the request.
  bool askRelease(const std::vector<std::string>& paths);
  void acceptReleaseRequests(bool accept);
  std::vector<std::string> releaseRequests();
  // The signal received (SIGINT, SIGTERM), or 0.
  int interruption() const;
  // Reacts to a received signal from the loop (the signal watch calls this).
  void signalled();

 private:
  struct Timer {
    GSource* source;  // attached, referenced
    txSlot function;  // remembered
  };

  Application(const std::vector<std::string>& scriptArguments, GMainContext* context);
  bool pending() const;
  // Runs a script callback from the loop; an exception nobody caught is reported.
  void callScript(txSlot function, std::initializer_list<txSlot> args);
  void openDocuments(const std::vector<std::string>& documents);
  void dropTimer(std::map<int, Timer>::iterator timer);
  void watchSignals();
  void unwatchSignals();

  ScriptHost host_;
  GMainContext* context_;  // the script thread's; lives as long as the thread
  NuvThread thread_;
  txSlot object_ = nullptr;  // Nuv.application, remembered
  std::unique_ptr<OpenFilesReceiver> receiver_;
  int holds_ = 0;
  bool quitRequested_ = false;
  int nextTimer_ = 1;
  std::map<int, Timer> timers_;
  UniqueFd signalRead_, signalWrite_;
  GSource* signalWatch_ = nullptr;  // attached, referenced
};

// Defines Nuv.application for `the` (application_api.cpp) and returns it.
struct ApplicationInfo {
  std::string name;
  std::string folder;
  const StartArguments* arguments;
  bool firstInstance;
};
txSlot defineApplicationObject(txMachine* the, const ApplicationInfo& info);

// Reports an exception that no script caught in a callback from the main loop (a timer, a
// window's notification): to stderr and, while an application runs, as its exitStatus 1.
void reportUncaughtException(txMachine* the, txSlot exception);
