// bramwick [--app NAME] [DOCUMENT...]: starts the runtime with the application, once per
// executable file name and user.
//
// The first start of a program file name runs the application (default "library"; see
// runtime/main/application.h) until it ends. A start while that one runs is a later instance: it
// hands the documents it names to the first (kNuvOpenFilesMessage in
// runtime-interface/nuv_runtime.h) and ends at once. Instances are told apart by the file name
// of the executable only, not by its folder.
//
// Exit status: the application's exit status in a first instance; the runtime's code when it
// cannot start (ENOENT: application not found, EINVAL: bad arguments, 1: the application failed
// to start); 0 in a later instance, whether or not the documents reached the first; 255 (-1)
// when the instance name cannot be claimed or checked. Nothing is shown on failure.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/command_line.h"
#include "platform/named_mutex.h"
#include "platform/shared_section.h"
#include "platform/tick_count.h"
#include "platform/window_message.h"
#include "runtime-interface/nuv_runtime.h"

namespace {

constexpr char kMutexPrefix[] = "Nuv-startup-check-";
// Drawing a key again when its section name is taken by a simultaneous start.
constexpr int kKeyAttempts = 8;

struct NuvBlockFree {
  void operator()(char* block) const { NuvMemPtrDispose(block); }
};

int runFirstInstance(Utf8Arguments& arguments) {
  const NuvErr started =
      NuvMainInitialize(kNuvModeApplication | kNuvModeReceiveFiles, arguments.count(),
                        arguments.vector());
  if (started != 0) return started;
  const int result = NuvMainApplicationLoop();
  NuvMainTerminate();
  return result;
}

// Creates the hand-off section under a fresh key. Nothing when no section could be made.
std::optional<SharedSection> createSection(std::size_t size, int* key) {
  for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
    *key = static_cast<int>(GetTickCount() ^ static_cast<DWORD>(std::rand()));
    char number[64];
    NuvStrNumToStr(*key, number);
    std::unique_ptr<char, NuvBlockFree> name(NuvStrDoCat(kNuvFileOpenPrefix, number));
    if (!name) return std::nullopt;
    DWORD error = ERROR_SUCCESS;
    std::optional<SharedSection> section = SharedSection::create(name.get(), size, &error);
    if (section || error != ERROR_ALREADY_EXISTS) return section;
  }
  return std::nullopt;
}

// A later instance: sends the document block, if any, to the first instance's window and
// returns once the first has read it (or when there is nobody to send to).
void handOffDocuments(Utf8Arguments& arguments, const std::string& programName) {
  NuvUtilsSetArgs(arguments.count(), arguments.vector());
  std::size_t size = 0;
  const void* block = NuvUtilsGetFileArgs(&size);
  if (!block || size == 0) return;

  int key = 0;
  std::optional<SharedSection> section = createSection(size, &key);
  if (!section) return;
  {
    DWORD error = ERROR_SUCCESS;
    std::optional<SectionView> view = section->map(&error);
    if (!view) return;
    std::memcpy(view->data(), block, size);
  }
  DWORD error = ERROR_SUCCESS;
  (void)sendWindowMessage(kNuvUtilityWindowClass, programName,
                          registerWindowMessage(kNuvOpenFilesMessage), 0, key, &error);
  // The section goes when `section` does: the receiver has read it by now, or never will.
}

}  // namespace

int main(int argc, char** argv) {
  NuvMainSetHInstance(nullptr);
  Utf8Arguments arguments(argc, argv);
  std::srand(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));

  const std::optional<std::string> programName = moduleFileName();
  if (!programName) return -1;
  const NamedMutex instance(kMutexPrefix + *programName);
  switch (instance.status()) {
    case ERROR_SUCCESS:
      return runFirstInstance(arguments);
    case ERROR_ALREADY_EXISTS:
      handOffDocuments(arguments, *programName);
      return 0;
    default:
      return -1;
  }
}
