/*
 * Starts one script application and drives it on a GLib main context. NuvMainInitialize parses the
 * arguments and locates the application folder, either from a path or by name in a list of search
 * folders. Application::start then defines the script's application object, optionally starts
 * receiving documents from later starts, routes SIGINT and SIGTERM through a self-pipe, and runs
 * main.js. run iterates the context while holds, timers, thread work or shown windows remain, then
 * returns exitStatus. Main-loop callbacks reach the instance through gCurrent and enter the engine
 * inside a HostBracket.
 */
#include "runtime/main/application.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/command_line.h"
#include "runtime/core/threads.h"
#include "runtime/globals/path_text.h"
#include "runtime/main/hand_off.h"
#include "runtime/main/open_files_receiver.h"
#include "runtime/window/window.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultApplication[] = "library";
constexpr char kMainScript[] = "main.js";

// Set in start before any script runs and cleared by the destructor; callbacks that find it null
// do nothing.
Application* gCurrent = nullptr;

// Brackets entry into the engine from a main-loop callback.
class HostBracket {
 public:
  // fxEndHost runs on every exit from the scope, including when the engine throws.
  explicit HostBracket(txMachine* the) : the_(the) { fxBeginHost(the_); }
  ~HostBracket() { fxEndHost(the_); }
  HostBracket(const HostBracket&) = delete;
  HostBracket& operator=(const HostBracket&) = delete;

 private:
  txMachine* the_;
};

struct LocatedApplication {
  std::string name;
  fs::path folder;
  fs::path script;
};

// A folder counts only if it holds main.js and is named after its last component. A file is its
// own script, named by its stem: "tools/edit.js" gives name "edit" and the absolute tools folder.
std::optional<LocatedApplication> fromPath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) return std::nullopt;
  if (fs::is_directory(absolute, error)) {
    if (!fs::is_regular_file(absolute / kMainScript, error)) return std::nullopt;
    return LocatedApplication{absolute.filename().string(), absolute, absolute / kMainScript};
  }
  if (!fs::is_regular_file(absolute, error)) return std::nullopt;
  return LocatedApplication{absolute.stem().string(), absolute.parent_path(), absolute};
}

// Search order: NUV_APPS when set and non-empty, then apps folders beside the program and in its
// parent, then the build-time source folder. locateApplication takes the first folder that
// matches.
std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> folders;
  if (const char* apps = std::getenv("NUV_APPS"); apps && *apps) folders.emplace_back(apps);
  if (std::optional<std::string> program = moduleFilePath()) {
    const fs::path beside = fs::path(*program).parent_path();
    folders.push_back(beside / "apps");
    folders.push_back(beside.parent_path() / "apps");
    folders.push_back(beside.parent_path() / "share/bramwick/apps");
  }
#ifdef NUV_SOURCE_APPS
  folders.emplace_back(NUV_SOURCE_APPS);
#endif
  return folders;
}

// With no option the default name is used. A value containing '/' is a path. A bare name must be a
// folder holding main.js inside a search folder, and "." and ".." are refused so they cannot name
// the search folder itself or its parent.
std::optional<LocatedApplication> locateApplication(const std::optional<std::string>& option) {
  const std::string wanted = option.value_or(kDefaultApplication);
  if (wanted.empty()) return std::nullopt;
  if (wanted.find('/') != std::string::npos) return fromPath(wanted);
  if (wanted == "." || wanted == "..") return std::nullopt;
  for (const fs::path& folder : applicationFolders()) {
    std::error_code error;
    if (fs::is_regular_file(folder / wanted / kMainScript, error)) return fromPath(folder / wanted);
  }
  return std::nullopt;
}

// The first SIGINT or SIGTERM: its number, and a byte on the pipe that wakes the loop. The
// handlers reset themselves (SA_RESETHAND), so a second signal ends the process at once.
volatile sig_atomic_t gSignal = 0;
int gSignalPipe = -1;

// Does only what a signal handler may: stores the number, writes one byte to the non-blocking
// pipe, and restores errno so the interrupted code sees its own value.
void onSignal(int signal) {
  gSignal = signal;
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  if (gSignalPipe >= 0) (void)!::write(gSignalPipe, &byte, 1);
  errno = saved;
}

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM};

// Runs on the main loop, outside the handler. Returning G_SOURCE_REMOVE makes the watch fire once,
// matching the one-shot handlers.
gboolean onSignalPipe(gint, GIOCondition, gpointer) {
  if (Application* application = Application::current()) application->signalled();
  return G_SOURCE_REMOVE;
}

constexpr char kValueOptions[] = "value-options";

// Keeps lines starting with '-', with trailing newlines and spaces cut. A line longer than 255
// bytes is read in pieces, each judged on its own. A missing file gives no options.
std::vector<std::string> valueOptionsOf(const fs::path& folder) {
  std::vector<std::string> options;
  std::FILE* file = std::fopen((folder / kValueOptions).c_str(), "r");
  if (!file) return options;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    std::string option(line);
    while (!option.empty() && (option.back() == '\n' || option.back() == ' ')) option.pop_back();
    if (option.starts_with("-")) options.push_back(option);
  }
  std::fclose(file);
  return options;
}

gboolean onTimer(gpointer id) {
  if (Application* application = Application::current()) {
    application->fireTimer(GPOINTER_TO_INT(id));
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

// Parses twice: the first pass finds which application is meant, the second reparses with that
// application's value options. If the first pass is invalid or no application is found, the first
// result is returned.
StartArguments startArguments(int argc, char** argv) {
  StartArguments first = parseStartArguments(argc, argv);
  if (!first.valid) return first;
  const std::optional<LocatedApplication> located = locateApplication(first.application);
  if (!located) return first;
  return parseStartArguments(argc, argv, valueOptionsOf(located->folder));
}

Application* Application::current() { return gCurrent; }

Application::Application(const std::vector<std::string>& scriptArguments, GMainContext* context)
    : host_(scriptArguments), context_(context), thread_(NuvThreadGetCurrent()) {}

NuvErr Application::start(int mode, const StartArguments& arguments,
                          std::unique_ptr<Application>* out) {
  // The mode must include kNuvModeApplication, carry no other bits, and not combine receiving
  // files with options-only.
  constexpr int kModes = kNuvModeApplication | kNuvModeReceiveFiles | kNuvModeOptionsOnly;
  if (!(mode & kNuvModeApplication) || (mode & ~kModes) ||
      ((mode & kNuvModeReceiveFiles) && (mode & kNuvModeOptionsOnly)) || !arguments.valid) {
    std::fprintf(stderr, "nuv: bad start (mode %d%s)\n", mode,
                 arguments.valid ? "" : ", --app without a value");
    return EINVAL;
  }
  const std::optional<LocatedApplication> located = locateApplication(arguments.application);
  if (!located) {
    std::fprintf(stderr, "nuv: application not found: %s\n",
                 arguments.application.value_or(kDefaultApplication).c_str());
    return ENOENT;
  }

  std::unique_ptr<Application> application;
  try {
    application.reset(new Application(arguments.arguments, nuvThreadContext()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuv: cannot start: %s\n", e.what());
    return 1;
  }
  // On any early return below, destroying the unique_ptr runs the destructor, which clears
  // gCurrent again.
  gCurrent = application.get();
  txMachine* the = application->host_.machine();
  try {
    application->object_ = defineApplicationObject(
        the, {located->name, located->folder.string(), &arguments,
              (mode & kNuvModeReceiveFiles) != 0});
    // The object is kept alive for the instance's lifetime and forgotten in the destructor.
    fxRemember(the, application->object_);
  } catch (const txException& e) {
    std::fprintf(stderr, "nuv: cannot start: %s\n", application->host_.describe(e.value()).c_str());
    return 1;
  }

  // Failing to set up the receiver only warns; the application still runs.
  if (mode & kNuvModeReceiveFiles) {
    const std::optional<std::string> program = moduleFileName();
    DWORD error = ERROR_GEN_FAILURE;
    if (program) {
      application->receiver_ = OpenFilesReceiver::create(
          application->thread_, *program,
          [](void* target, const std::vector<std::string>& documents) {
            static_cast<Application*>(target)->openDocuments(documents);
          },
          application.get(), &error);
    }
    if (!application->receiver_) {
      std::fprintf(stderr,
                   "# WARNING: documents of later starts cannot be received (error %u)\n",
                   static_cast<unsigned>(error));
    }
  }

  application->watchSignals();
  // A failing main script ends start with 1; *out stays unset and the instance is destroyed here.
  if (application->host_.runFile(located->script.string()) != 0) return 1;
  *out = std::move(application);
  return 0;
}

// The receiver goes first so no document callback arrives mid-teardown, then the signal watch and
// the timers, and gCurrent is cleared last.
Application::~Application() {
  txMachine* the = host_.machine();
  receiver_.reset();
  unwatchSignals();
  while (!timers_.empty()) dropTimer(timers_.begin());
  if (object_) fxForget(the, object_);
  if (gCurrent == this) gCurrent = nullptr;
}

// holds_ counts work the script keeps open, which release() gives back.
bool Application::pending() const {
  return holds_ > 0 || !timers_.empty() || nuvThreadPendingCount(thread_) > 0 ||
         nuvWindowShownCount() > 0;
}

int Application::run() {
  while (!quitRequested_ && pending()) g_main_context_iteration(context_, TRUE);
  // Documents a later start handed over were acknowledged: they are delivered before the end.
  // Starts after this point find no window and wait to claim the program themselves.
  receiver_.reset();
  while (nuvThreadPendingCount(thread_) > 0) g_main_context_iteration(context_, TRUE);
  txMachine* the = host_.machine();
  try {
    return fxToInteger(the, fxGetID(the, object_, fxID(the, "exitStatus")));
  } catch (const txException& e) {
    std::fprintf(stderr, "nuv: bad exitStatus: %s\n", host_.describe(e.value()).c_str());
    return 1;
  }
}

void Application::watchSignals() {
  int fds[2];
  // If the pipe cannot be made, no handlers are installed and signals keep their default action.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalRead_.reset(fds[0]);
  signalWrite_.reset(fds[1]);
  gSignal = 0;
  gSignalPipe = signalWrite_.get();
  struct sigaction action{};
  action.sa_handler = onSignal;
  // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kWatchedSignals) ::sigaction(signal, &action, nullptr);
  signalWatch_ = g_unix_fd_source_new(signalRead_.get(), G_IO_IN);
  g_source_set_callback(signalWatch_, G_SOURCE_FUNC(onSignalPipe), nullptr, nullptr);
  g_source_attach(signalWatch_, context_);
}

void Application::unwatchSignals() {
  if (!signalWatch_) return;
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kWatchedSignals) ::sigaction(signal, &action, nullptr);
  gSignalPipe = -1;
  g_source_destroy(signalWatch_);
  g_source_unref(signalWatch_);
  signalWatch_ = nullptr;
}

// Refused when this instance is itself the receiver or there is nothing to ask for. It succeeds
// only when the running instance answers within a second with a count equal to the number of
// paths.
bool Application::askRelease(const std::vector<std::string>& paths) {
  // How long a later start waits for the running instance's answer.
  constexpr int kReleasePatienceMs = 1000;
  if (receiver_ || paths.empty()) return false;
  const std::optional<std::string> program = moduleFileName();
  if (!program) return false;
  const std::vector<std::uint8_t> block = buildFileArgs(paths);
  const HandOffResult sent = sendFileBlock(*program, kNuvReleaseFilesMessage, block.data(),
                                           block.size(), kReleasePatienceMs);
  return sent.answer && static_cast<std::size_t>(*sent.answer) == paths.size();
}

void Application::acceptReleaseRequests(bool accept) {
  if (receiver_) receiver_->acceptReleaseRequests(accept);
}

std::vector<std::string> Application::releaseRequests() {
  return receiver_ ? receiver_->takeReleaseRequests() : std::vector<std::string>();
}

int Application::interruption() const { return gSignal; }

// A readable onInterrupt function gets the signal number and decides what happens. Otherwise the
// loop ends with the shell convention 128 + signal, e.g. 130 for SIGINT (2).
void Application::signalled() {
  const int signal = gSignal;
  txMachine* the = host_.machine();
  HostBracket entry(the);
  txSlot handler = nullptr;
  try {
    handler = fxGetID(the, object_, fxID(the, "onInterrupt"));
  } catch (const txException&) {
    // An onInterrupt that cannot be read is no handler.
  }
  if (handler && fxTypeOf(the, handler) == kTypeFunction) {
    callScript(handler, {fxInteger(the, signal)});
  } else {
    quit(128 + signal);
  }
}

// Without a status, exitStatus keeps whatever the script set. Only the flag is raised, and run
// stops before its next iteration.
void Application::quit(std::optional<int> status) {
  if (status) {
    txMachine* the = host_.machine();
    fxSetID(the, object_, fxID(the, "exitStatus"), fxInteger(the, *status));
  }
  quitRequested_ = true;
}

// False when nothing is held, so the count never goes below zero.
bool Application::release() {
  if (holds_ == 0) return false;
  --holds_;
  return true;
}

// An exception from the script is reported and sets exitStatus to 1, but the loop keeps running.
void Application::callScript(txSlot function, std::initializer_list<txSlot> args) {
  txMachine* the = host_.machine();
  HostBracket entry(the);
  try {
    fxCall(the, function, object_, args);
  } catch (const txException& e) {
    reportUncaught(e.value());
  }
}

void Application::reportUncaught(txSlot exception) {
  txMachine* the = host_.machine();
  std::fprintf(stderr, "nuv: uncaught exception: %s\n", host_.describe(exception).c_str());
  try {
    fxSetID(the, object_, fxID(the, "exitStatus"), fxInteger(the, 1));
  } catch (const txException&) {
    // exitStatus made read-only by the application: its own choice stands.
  }
}

// Exceptions from this application's machine go through the instance so exitStatus is set; any
// other machine only gets the message.
void reportUncaughtException(txMachine* the, txSlot exception) {
  Application* application = Application::current();
  if (application && application->machine() == the) return application->reportUncaught(exception);
  std::fprintf(stderr, "nuv: uncaught exception: %s\n", describeException(the, exception).c_str());
}

// Without an onOpenDocuments function, the handed-over documents are dropped without notice.
void Application::openDocuments(const std::vector<std::string>& documents) {
  txMachine* the = host_.machine();
  HostBracket entry(the);
  txSlot handler;
  txSlot paths;
  try {
    handler = fxGetID(the, object_, fxID(the, "onOpenDocuments"));
    if (fxTypeOf(the, handler) != kTypeFunction) return;
    paths = fxNewArray(the);
    for (std::size_t i = 0; i < documents.size(); ++i) {
      fxSetAt(the, paths, static_cast<uint32_t>(i), fxPathString(the, documents[i]));
    }
  } catch (const txException& e) {
    std::fprintf(stderr, "nuv: cannot hand over documents: %s\n",
                 host_.describe(e.value()).c_str());
    return;
  }
  callScript(handler, {paths});
}

// NaN and negative delays become 0 and fractions are floored, so 2.7 gives 2. The delay is capped
// at INT_MAX, so 1e12 gives 2147483647. The function stays remembered until its timer is dropped.
int Application::setTimeout(txSlot function, double milliseconds) {
  const double delay = std::isnan(milliseconds) || milliseconds < 0
                           ? 0
                           : std::min(std::floor(milliseconds), static_cast<double>(INT_MAX));
  const int id = nextTimer_++;
  GSource* source = g_timeout_source_new(static_cast<guint>(delay));
  g_source_set_callback(source, onTimer, GINT_TO_POINTER(id), nullptr);
  g_source_attach(source, context_);
  fxRemember(host_.machine(), function);
  timers_.emplace(id, Timer{source, function});
  return id;
}

void Application::clearTimeout(int id) {
  if (auto timer = timers_.find(id); timer != timers_.end()) dropTimer(timer);
}

void Application::dropTimer(std::map<int, Timer>::iterator timer) {
  g_source_destroy(timer->second.source);
  g_source_unref(timer->second.source);
  fxForget(host_.machine(), timer->second.function);
  timers_.erase(timer);
}

// The timer is dropped before the call, so a clearTimeout of its own id inside the callback finds
// nothing. The extra remember keeps the function alive through the call.
void Application::fireTimer(int id) {
  auto timer = timers_.find(id);
  if (timer == timers_.end()) return;
  txSlot function = timer->second.function;
  fxRemember(host_.machine(), function);  // held across dropTimer, released after the call
  dropTimer(timer);
  callScript(function, {});
  fxForget(host_.machine(), function);
}

namespace {
std::unique_ptr<Application> gApplication;
}  // namespace

extern "C" {

void NuvMainSetHInstance(void*) {}

// A second call returns EALREADY. Options-only mode discards the documents named on the command
// line.
NuvErr NuvMainInitialize(int mode, int argc, char** argv) {
  if (gApplication) return EALREADY;
  StartArguments arguments = startArguments(argc, argv);
  if (mode & kNuvModeOptionsOnly) arguments.documents.clear();
  return Application::start(mode, arguments, &gApplication);
}

int NuvMainApplicationLoop(void) { return gApplication ? gApplication->run() : 1; }

// Destroying the instance restores default signal handling and drops any remaining timers.
void NuvMainTerminate(void) { gApplication.reset(); }

}  // extern "C"
