// The program's own path and its command line as UTF-8 arguments.
//
// On Linux the arguments are the bytes `main` received, in the character set of the user's
// locale (LC_CTYPE). They are converted to UTF-8 when that set is neither UTF-8 nor plain ASCII;
// an argument that does not convert is kept as received, since it may still name a file. The
// program name is argument 0 and is treated like the others.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The arguments as UTF-8, each in a buffer of its own, and the vector of pointers the runtime's
// C interface takes. Owns every buffer; pointers stay valid while the object lives.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int count() const { return static_cast<int>(arguments_.size()); }
  // argv-style: count() pointers followed by a null pointer.
  char** vector() { return pointers_.data(); }
  const std::vector<std::string>& arguments() const { return arguments_; }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

// Converts `text` from the locale's character set `codeset` (as nl_langinfo(CODESET) names it) to
// UTF-8; the text unchanged when `codeset` is UTF-8 or ASCII, nothing when it does not convert.
std::optional<std::string> localeTextToUtf8(const std::string& text, const char* codeset);

// The running program's file path (the executable, symbolic links resolved) and its file name,
// the part after the last '/'. Nothing when the system cannot tell.
std::optional<std::string> moduleFilePath();
std::optional<std::string> moduleFileName();
