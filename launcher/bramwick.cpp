// bramwick [--app NAME] [DOCUMENT...]: starts the runtime with the application, once per
// executable file name and user.
//
// The first start of a program file name runs the application (default "library"; see
// runtime/main/application.h) until it ends. A start while that one runs is a later instance: it
// hands the documents it names to the first (kNuvOpenFilesMessage in
// runtime-interface/nuv_runtime.h), says so on stderr, and then runs the application for its
// options only (kNuvModeOptionsOnly), or ends when it has none (a start with neither documents
// nor options says that the program runs already). Instances are told apart by the
// file name of the executable only, not by its folder.
//
// A later start never drops documents silently. When the first instance is starting or ending
// (no window to send to), the later start keeps trying to hand over or to claim the program
// itself, for at most kPatience; a first instance that does not answer within that time is given
// up on. Either way the documents not handed over are reported and the status is 1.
//
// Exit status: the application's exit status in a first instance and in a later one that runs
// for its options; the runtime's code when it cannot start (ENOENT: application not found,
// EINVAL: bad arguments, 1: the application failed to start); 0 in a later instance that handed
// its documents over, 1 when it could not; 255 (-1) when the instance name cannot be claimed or
// checked.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/command_line.h"
#include "platform/named_mutex.h"
#include "platform/window_message.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/main/application.h"
#include "runtime/main/file_args.h"
#include "runtime/main/hand_off.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMutexPrefix[] = "Nuv-startup-check-";
// How long a later start tries to reach the first instance.
constexpr auto kPatience = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(100);

int runApplication(int mode, Utf8Arguments& arguments) {
  const NuvErr started = NuvMainInitialize(mode, arguments.count(), arguments.vector());
  if (started != 0) return started;
  const int result = NuvMainApplicationLoop();
  NuvMainTerminate();
  return result;
}

struct HandOff {
  std::size_t documents = 0;  // in the block
  HandOffResult sent;         // the receiver's answer: the documents it read
};

// Sends the document block of this start, if any, to the first instance's window and returns
// once the first has read it, or when there is nobody to send to, or after `patience`.
HandOff handOffDocuments(const std::string& programName, std::chrono::milliseconds patience) {
  HandOff result;
  std::size_t size = 0;
  const void* block = NuvUtilsGetFileArgs(&size);
  if (!block || size == 0) return result;
  result.documents = parseFileArgs(block, size).value_or(std::vector<std::string>()).size();
  result.sent = sendFileBlock(programName, kNuvOpenFilesMessage, block, size,
                              static_cast<int>(patience.count()));
  return result;
}

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Tells what became of the documents; true when they were handed over.
bool reportHandOff(const std::string& programName, const HandOff& handOff) {
  const std::string documents = plural(handOff.documents, "document");
  const HandOffResult& sent = handOff.sent;
  if (sent.answer && static_cast<std::size_t>(*sent.answer) == handOff.documents) {
    std::fprintf(stderr, "%s: handed %s to the running instance (pid %d)\n", programName.c_str(),
                 documents.c_str(), static_cast<int>(sent.receiver));
    return true;
  }
  std::string reason;
  if (sent.answer) {
    reason = "the running instance (pid " + std::to_string(sent.receiver) + ") refused them";
  } else if (sent.error == ERROR_TIMEOUT) {
    reason = "the running instance (pid " + std::to_string(sent.receiver) +
             ") did not answer within " + std::to_string(kPatience.count()) + " seconds";
  } else if (sent.error == ERROR_INVALID_WINDOW_HANDLE) {
    reason = "the running instance did not take documents within " +
             std::to_string(kPatience.count()) + " seconds";
  } else {
    reason = "error " + std::to_string(sent.error);
  }
  std::fprintf(stderr, "%s: %s not handed over: %s\n", programName.c_str(), documents.c_str(),
               reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  NuvMainSetHInstance(nullptr);
  Utf8Arguments arguments(argc, argv);
  std::srand(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));

  const std::optional<std::string> programName = moduleFileName();
  if (!programName) return -1;
  const StartArguments start = startArguments(arguments.count(), arguments.vector());
  NuvUtilsSetArgs(arguments.count(), arguments.vector());

  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    const NamedMutex instance(kMutexPrefix + *programName);
    if (instance.status() == ERROR_SUCCESS) {
      return runApplication(kNuvModeApplication | kNuvModeReceiveFiles, arguments);
    }
    if (instance.status() != ERROR_ALREADY_EXISTS) {
      std::fprintf(stderr,
                   "%s: cannot claim the program (error %u); its folder, $XDG_RUNTIME_DIR/nuv "
                   "or /tmp/nuv-UID, must be a folder of yours alone\n",
                   programName->c_str(), static_cast<unsigned>(instance.status()));
      return -1;
    }
    if (start.documents.empty()) {
      if (!start.options.empty()) {
        return runApplication(kNuvModeApplication | kNuvModeOptionsOnly, arguments);
      }
      std::fprintf(stderr, "%s: already running; nothing to hand over\n", programName->c_str());
      return 0;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const HandOff handOff = handOffDocuments(*programName, std::max(left, kRetryPause));
    // No window: the first instance is starting or ending. Try again to hand over or to claim.
    if (!handOff.sent.answer && handOff.sent.error == ERROR_INVALID_WINDOW_HANDLE &&
        Clock::now() < deadline) {
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    const bool handed = reportHandOff(*programName, handOff);
    if (!start.options.empty()) {
      const int status = runApplication(kNuvModeApplication | kNuvModeOptionsOnly, arguments);
      return handed ? status : 1;
    }
    return handed ? 0 : 1;
  }
}
