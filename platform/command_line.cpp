/*
 * Converts the command line from the locale's character set to UTF-8 with iconv, and finds the
 * program's own file through /proc/self/exe. Utf8Arguments reads the environment's codeset once
 * and converts each argument, keeping the raw bytes of any argument that does not convert.
 */
#include "platform/command_line.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <memory>

namespace {

// A null or empty codeset is treated like UTF-8, so the text passes unchanged.
bool isUtf8OrAscii(const char* codeset) {
  return !codeset || !*codeset || ::strcasecmp(codeset, "UTF-8") == 0 ||
         ::strcasecmp(codeset, "utf8") == 0 || ::strcasecmp(codeset, "ANSI_X3.4-1968") == 0 ||
         ::strcasecmp(codeset, "ASCII") == 0 || ::strcasecmp(codeset, "US-ASCII") == 0;
}

struct IconvCloser {
  void operator()(void* handle) const { ::iconv_close(static_cast<iconv_t>(handle)); }
};

}  // namespace

std::optional<std::string> localeTextToUtf8(const std::string& text, const char* codeset) {
  if (isUtf8OrAscii(codeset)) return text;
  iconv_t opened = ::iconv_open("UTF-8", codeset);
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::unique_ptr<void, IconvCloser> converter(opened);

  // Four output bytes per input byte plus four spare: 10 bytes in get a 44-byte buffer, which is
  // trimmed afterwards.
  std::string out(text.size() * 4 + 4, '\0');  // UTF-8 needs at most 4 bytes per character
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  // An invalid or incomplete sequence makes iconv fail, and then the whole text gives nothing.
  if (::iconv(opened, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  out.resize(out.size() - outLeft);
  return out;
}

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  // The locale of the environment decides how the bytes of argv are to be read.
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_CTYPE, "");
  const std::string codeset = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, saved.c_str());

  arguments_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i] ? argv[i] : "";
    arguments_.push_back(localeTextToUtf8(argument, codeset.c_str()).value_or(argument));
  }
  // Pointers are taken only after every string is in place, so no later growth of arguments_ can
  // move the buffers they point into.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

std::optional<std::string> moduleFilePath() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink writes no terminating 0. A length that fills the whole buffer may be cut short, so it
  // counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::optional<std::string> moduleFileName() {
  std::optional<std::string> path = moduleFilePath();
  if (!path) return std::nullopt;
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  std::string name = path->substr(path->rfind('/') + 1);
  if (name.empty()) return std::nullopt;
  return name;
}
