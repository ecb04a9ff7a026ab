#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

namespace {

// Handles are descriptors from here up, so that none is null or a standard stream.
constexpr int kLowestHandle = 3;

BOOL failWith(DWORD code) {
  SetLastError(code);
  return 0;
}

std::optional<std::string> posixPath(const WCHAR* path) {
  auto text = utf8FromWide(path);
  if (text) std::replace(text->begin(), text->end(), '\\', '/');
  return text;
}

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

HANDLE handleFromDescriptor(int fd) {
  if (fd < 0) return nullptr;
  if (fd < kLowestHandle) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestHandle);
    ::close(fd);
    if (moved < 0) return nullptr;
    fd = moved;
  }
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

HANDLE processHandle(pid_t pid) {
  return handleFromDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

HANDLE duplicateHandle(HANDLE handle) {
  if (handle == nullptr) return nullptr;
  const auto fd = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
  return handleFromDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, kLowestHandle));
}

BOOL createProcess(const WCHAR* applicationName, WCHAR* commandLine,
                   SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                   BOOL inheritHandles, DWORD creationFlags, void* environment,
                   const WCHAR* currentDirectory, STARTUPINFOW* startupInfo,
                   PROCESS_INFORMATION* processInformation) {
  if (applicationName == nullptr || commandLine != nullptr || processAttributes != nullptr ||
      threadAttributes != nullptr || creationFlags != 0 || environment != nullptr ||
      startupInfo == nullptr || processInformation == nullptr) {
    return failWith(ERROR_INVALID_PARAMETER);
  }
  auto program = posixPath(applicationName);
  if (!program) return failWith(ERROR_INVALID_PARAMETER);
  if (!program->starts_with('/')) {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    if (error) return failWith(ERROR_GEN_FAILURE);
    program = (here / *program).string();
  }

  SpawnActions actions;
  if (!actions.ok()) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  if (currentDirectory != nullptr) {
    const auto directory = posixPath(currentDirectory);
    if (!directory) return failWith(ERROR_INVALID_PARAMETER);
    struct stat status {};
    if (::stat(directory->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return failWith(ERROR_DIRECTORY);
    }
    if (const int error = ::posix_spawn_file_actions_addchdir_np(actions.get(), directory->c_str());
        error != 0) {
      return failWith(errorFromErrno(error));
    }
  }
  if (inheritHandles == 0) {
    if (const int error = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), kLowestHandle);
        error != 0) {
      return failWith(errorFromErrno(error));
    }
  }

  char* arguments[] = {program->data(), nullptr};
  pid_t pid = 0;
  if (const int error =
          ::posix_spawn(&pid, program->c_str(), actions.get(), nullptr, arguments, environ);
      error != 0) {
    return failWith(errorFromErrno(error));
  }
  processInformation->hProcess = processHandle(pid);
  processInformation->hThread = duplicateHandle(processInformation->hProcess);
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace

BOOL CreateProcessW(const WCHAR* applicationName, WCHAR* commandLine,
                    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const WCHAR* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation) noexcept {
  try {
    return createProcess(applicationName, commandLine, processAttributes, threadAttributes,
                         inheritHandles, creationFlags, environment, currentDirectory, startupInfo,
                         processInformation);
  } catch (const std::bad_alloc&) {
    return failWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL CloseHandle(HANDLE handle) noexcept {
  const auto fd = reinterpret_cast<std::intptr_t>(handle);
  if (fd < kLowestHandle || fd > INT32_MAX || ::close(static_cast<int>(fd)) != 0) {
    return failWith(ERROR_INVALID_HANDLE);
  }
  return 1;
}
