// Helpers of the browser tests: the display, the main loop, and files of a test's own.
#pragma once

#include <functional>
#include <string>

// Initialises GTK once; false when no display can be opened.
bool openDisplay();

// Runs the thread's main context until `done` answers true or `seconds` pass; returns `done()`.
bool runUntil(const std::function<bool()>& done, double seconds = 20);
// Runs the main context for `seconds`.
void runFor(double seconds);

// A fresh folder under NUV_TEST_TMP (or /tmp), named after `name`.
std::string testFolder(const std::string& name);
void writeFile(const std::string& path, const std::string& text);
