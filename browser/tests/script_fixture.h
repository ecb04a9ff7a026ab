// A script machine with the runtime's globals and every extension of the build loaded (as
// nuv-run has), one per test program, and a shown runtime window `win` for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "browser/tests/test_support.h"

class ScriptHost;

class BrowserScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Evaluates `source` in the global scope and returns its completion value as a string, or
  // "throws <name>: <message>" when it throws.
  static std::string eval(const std::string& source);
  // Runs the main loop until the script expression `condition` is true (at most `seconds`).
  static bool waitFor(const std::string& condition, double seconds = 20);
  // A quoted script string literal of `text`.
  static std::string quote(const std::string& text);

  std::string folder_;  // a fresh folder of this test

 private:
  static ScriptHost* host_;
};
