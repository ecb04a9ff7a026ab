// The runtime's environment: variables NUV_<NAME> expanded into "[name]" references.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime-interface/nuv_runtime.h"

namespace {

// Letters, digits, '-' and '_' may form a name. Any other character, a space included, ends the
// scan, so "[two words]" stays as plain text.
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// "http-user-agent" → "NUV_HTTP_USER_AGENT"
std::string variableOf(std::string_view name) {
  std::string variable = "NUV_";
  for (char c : name) {
    variable += c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return variable;
}

}  // namespace

// Returns a copy of text in a block from NuvMemPtrAlloc, with each "[name]" replaced by its
// variable's value. Null text gives null with errno EINVAL; an unset variable gives null with
// ENOENT, even when other references expanded.
extern "C" char* NuvEnvironmentApply(const char* text) {
  if (!text) {
    errno = EINVAL;
    return nullptr;
  }
  std::string_view rest(text);
  std::string expanded;
  while (!rest.empty()) {
    const size_t open = rest.find('[');
    if (open == std::string_view::npos) break;
    expanded.append(rest.substr(0, open));
    rest.remove_prefix(open);
    // close scans past the name. In "[[empty-value]]" it stops at 1 on the second '[', so only the
    // first '[' is kept and the rest expands, giving "[]".
    size_t close = 1;
    while (close < rest.size() && isNameCharacter(rest[close])) ++close;
    if (close == 1 || close == rest.size() || rest[close] != ']') {
      // Not a reference: the '[' stays as it is.
      expanded += '[';
      rest.remove_prefix(1);
      continue;
    }
    const char* value = std::getenv(variableOf(rest.substr(1, close - 1)).c_str());
    if (!value) {
      errno = ENOENT;
      return nullptr;
    }
    expanded += value;
    rest.remove_prefix(close + 1);
  }
  // Text after the last '[' is copied unchanged.
  expanded.append(rest);
  auto* block = static_cast<char*>(NuvMemPtrAlloc(expanded.size() + 1));
  if (!block) return nullptr;
  std::memcpy(block, expanded.c_str(), expanded.size() + 1);
  return block;
}
