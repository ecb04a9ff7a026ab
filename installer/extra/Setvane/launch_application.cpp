// The installer's custom action: starts the installed application's launcher program.
//
// The Windows build of this helper also carries a class-library application object, which has
// no state or behaviour of its own; nothing here corresponds to it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"

namespace {

constexpr char16_t kProductKey[] = u"SOFTWARE\\Morvath Corporation\\Folion";
constexpr char16_t kInstallPathValue[] = u"InstallPath";

// Appended to the install path as they are: the install path ends with its separator.
constexpr std::u16string_view kLauncherDirectory = u"Data\\bin\\launcher\\";
constexpr std::u16string_view kLauncherExecutable =
    u"Data\\bin\\launcher\\Folion Library Launcher.exe";

// The install path followed by `suffix`, 0-terminated, or nothing when the product key cannot
// be opened with full access or its "InstallPath" is missing or not REG_SZ.
//
// The buffer holds (suffix length + value size in bytes) * 2 + 2 bytes, more than the value and
// the suffix need. It is zero-filled and receives at most the value's size as queried first, so
// the text ends with a 0 unit even when the stored value carries none or grew in between.
std::optional<std::vector<WCHAR>> installPathWith(std::u16string_view suffix) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const UniqueKey key(opened);
  DWORD type = REG_NONE;
  DWORD valueSize = 0;
  if (RegQueryValueExW(key.get(), kInstallPathValue, nullptr, &type, nullptr, &valueSize) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }

  const std::size_t bufferBytes = (suffix.size() + std::size_t{valueSize}) * 2 + 2;
  std::vector<WCHAR> path(bufferBytes / sizeof(WCHAR), u'\0');
  DWORD received = valueSize;
  if (RegQueryValueExW(key.get(), kInstallPathValue, nullptr, nullptr,
                       reinterpret_cast<BYTE*>(path.data()), &received) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::size_t end = std::u16string_view(path.data()).size();
  suffix.copy(path.data() + end, suffix.size());
  return path;
}

int launch() {
  const auto directory = installPathWith(kLauncherDirectory);
  const auto executable = installPathWith(kLauncherExecutable);
  if (!executable) return 0;

  // Every field but the size stays 0 (the size is 68 bytes in 32-bit Windows builds).
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessW(executable->data(), nullptr, nullptr, nullptr, 0, 0, nullptr,
                                      directory ? directory->data() : nullptr, &startup, &process);
  if (created != 0) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return created;
}

}  // namespace

// Non-zero when the launcher process was created, 0 otherwise; never waits for the launcher.
// Takes no arguments: whatever a caller passes is ignored.
extern "C" __attribute__((visibility("default"))) int launchApplication() {
  try {
    return launch();
  } catch (...) {
    return 0;
  }
}
