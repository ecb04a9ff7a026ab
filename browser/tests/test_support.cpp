#include "browser/tests/test_support.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

bool openDisplay() {
  static bool opened = gtk_init_check(nullptr, nullptr);
  return opened;
}

bool runUntil(const std::function<bool()>& done, double seconds) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void runFor(double seconds) {
  runUntil([] { return false; }, seconds);
}

std::string testFolder(const std::string& name) {
  const char* root = std::getenv("NUV_TEST_TMP");
  std::string base = std::string(root && *root ? root : "/tmp/nuv-browser-test");
  g_mkdir_with_parents(base.c_str(), 0700);
  std::string pattern = base + "/" + name + "-XXXXXX";
  if (!g_mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  return pattern;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}
