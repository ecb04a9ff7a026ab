/*
 * Finds, opens and runs extension libraries, recognizing them only by file name: ending in ".so"
 * and not starting with "lib". extensionsFolder picks the folder from $NUV_EXTENSIONS, the
 * executable's folder or an installed library folder. openExtensions opens each library once per
 * process and calls its optional nuvLoad hook; loadExtensions then, for one machine, passes each
 * library in sorted name order to loadExtension, which reads the nuvGrammar record, interns its
 * symbol names, calls its build callback and evaluates its code.
 */
#include "runtime/main/extensions.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_extension.h"

namespace {

constexpr char kInstalledLibraryFolder[] = "lib/bramwick";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Plain libraries (lib*.so) are dependencies, never extensions.
bool isExtensionName(std::string_view name) {
  // "json.so" is an extension; "libjson.so" and "json.so.1" are not.
  return endsWith(name, ".so") && name.substr(0, 3) != "lib";
}

// Interns every name of the symbol block so that the program's names are resolved once.
// Layout: 16-bit big-endian count, then `count` NUL-terminated names. A block that ends early is
// linked as far as it goes.
void linkSymbols(txMachine* the, const uint8_t* block, intptr_t size) {
  if (!block || size < 2) return;
  // The count is big-endian: bytes 0x01 0x02 give 258 names.
  size_t count = (static_cast<size_t>(block[0]) << 8) | block[1];
  const char* at = reinterpret_cast<const char*>(block + 2);
  const char* end = reinterpret_cast<const char*>(block + size);
  // Stops at the declared count or at the block's end, whichever comes first.
  for (size_t i = 0; i < count && at < end; ++i) {
    const char* nul = static_cast<const char*>(std::memchr(at, 0, end - at));
    // A last name without its NUL is not interned.
    if (!nul) break;
    fxID(the, at);
    at = nul + 1;
  }
}

}  // namespace

namespace {

bool holdsExtensions(const std::string& folder) {
  bool found = false;
  if (DIR* directory = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(directory)) {
      std::string_view name = entry->d_name;
      if (isExtensionName(name)) found = true;
    }
    ::closedir(directory);
  }
  return found;
}

}  // namespace

std::string extensionsFolder() {
  // An empty $NUV_EXTENSIONS counts as unset.
  if (const char* folder = std::getenv("NUV_EXTENSIONS"); folder && *folder) return folder;
  char path[4096];
  // readlink does not NUL-terminate, so only `length` bytes are used to build the string.
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string executable(path, static_cast<size_t>(length));
  // E.g. "/opt/x/bin/nuv" gives "/opt/x/bin" and, below, "/opt/x/bin/../lib/bramwick".
  const std::string beside = executable.substr(0, executable.rfind('/'));
  if (holdsExtensions(beside)) return beside;
  // An installed program: PREFIX/bin/program, extensions in PREFIX/lib/bramwick.
  const std::string installed = beside + "/../" + kInstalledLibraryFolder;
  // When neither folder holds extensions the executable's folder is still returned.
  return holdsExtensions(installed) ? installed : beside;
}

void loadExtension(txMachine* the, const std::string& path) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) fxThrowMessage(the, "Error", std::string("cannot load extension: ") + ::dlerror());
  auto** grammar = static_cast<NuvGrammar**>(::dlsym(library, "nuvGrammar"));
  // Libraries lacking the symbol, or whose record pointer is null, are closed and skipped without
  // error.
  if (!grammar || !*grammar) {
    ::dlclose(library);
    return;
  }
  const NuvGrammar& record = **grammar;
  linkSymbols(the, record.symbols, record.symbolsSize);
  // Symbols are interned before build runs and before the extension's code is evaluated.
  if (record.build) record.build(the);
  // The record's name becomes the script's file name, e.g. "sql" gives "sql.js".
  std::string name = std::string(record.name ? record.name : "extension") + ".js";
  fxEvaluate(the, std::string_view(record.code, static_cast<size_t>(record.codeSize)),
             name.c_str());
}

namespace {

// The extension libraries of `folder`, in file-name order.
std::vector<std::string> extensionLibraries(const std::string& folder) {
  std::vector<std::string> candidates;
  if (DIR* directory = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(directory)) {
      std::string_view name = entry->d_name;
      if (isExtensionName(name)) candidates.emplace_back(name);
    }
    ::closedir(directory);
  }
  // Byte-wise order: "10-x.so" loads before "2-y.so".
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

}  // namespace

void openExtensions(const std::string& folder) {
  // Full paths already seen are kept across calls; a path is recorded before dlopen, so one that
  // failed to open is not tried again.
  static std::set<std::string> opened;
  for (const std::string& name : extensionLibraries(folder)) {
    std::string path = folder + "/" + name;
    if (!opened.insert(path).second) continue;
    // Kept open for the life of the process, as loaded extensions are.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    // The hook's return value is ignored.
    if (auto load = reinterpret_cast<int (*)()>(::dlsym(library, "nuvLoad"))) load();
  }
}

void loadExtensions(txMachine* the, const std::string& folder) {
  // No deduplication here: each call loads every library, and the first one that throws stops the
  // rest.
  for (const std::string& name : extensionLibraries(folder)) loadExtension(the, folder + "/" + name);
}
