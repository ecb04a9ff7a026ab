/*
 * Checks NuvEnvironmentApply against set, empty and unset variables and against brackets that
 * enclose no name, then checks the errno it leaves when it returns null.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "runtime-interface/nuv_runtime.h"

namespace {

struct Dispose {
  void operator()(char* block) const { NuvMemPtrDispose(block); }
};

// Every block is released with NuvMemPtrDispose, and a null result becomes nullopt so failures can
// sit in the same table as expansions.
std::optional<std::string> apply(const char* text) {
  std::unique_ptr<char, Dispose> block(NuvEnvironmentApply(text));
  if (!block) return std::nullopt;
  return std::string(block.get());
}

TEST(EnvironmentApply, ExpandsSetEmptyAndUnsetVariables) {
  ::setenv("NUV_HTTP_USER_AGENT", "Folio/3.0 (test)", 1);
  ::setenv("NUV_EMPTY_VALUE", "", 1);
  ::unsetenv("NUV_NOT_SET_ANYWHERE");
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // An empty value expands to nothing, but an unset one fails the whole text, even after a
  // reference that did expand.
  const Case cases[] = {
      {"[http-user-agent]", "Folio/3.0 (test)"},
      {"[HTTP_user-AGENT]", "Folio/3.0 (test)"},
      {"agent=[http-user-agent];", "agent=Folio/3.0 (test);"},
      {"[empty-value]", ""},
      {"a[empty-value]b", "ab"},
      {"[not-set-anywhere]", std::nullopt},
      {"[http-user-agent][not-set-anywhere]", std::nullopt},
      {"no reference", "no reference"},
      {"", ""},
      // Brackets that do not enclose a name stay as they are.
      {"[", "["},
      {"[]", "[]"},
      {"[two words]", "[two words]"},
      {"[http-user-agent", "[http-user-agent"},
      {"[[empty-value]]", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply(c.text), c.expected) << c.text;
}

TEST(EnvironmentApply, TellsWhyNothingCameBack) {
  ::unsetenv("NUV_NOT_SET_ANYWHERE");
  // errno is cleared first, so the check sees only the value that the call itself set.
  errno = 0;
  EXPECT_EQ(NuvEnvironmentApply("[not-set-anywhere]"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(NuvEnvironmentApply(nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
