// Test stand-in for the installed launcher program. It writes its working directory and process
// id, one per line, to the file named by LAUNCHER_FIXTURE_RECORD, then waits (at most 30 s) until
// that name followed by ".release" exists, and exits 0 (1 when it was never released).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main() {
  const char* record = std::getenv("LAUNCHER_FIXTURE_RECORD");
  if (record == nullptr) return 2;
  const std::string path = record;
  {
    std::ofstream out(path + ".tmp");
    out << std::filesystem::current_path().string() << '\n' << ::getpid() << '\n';
  }
  std::filesystem::rename(path + ".tmp", path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(path + ".release")) {
    if (std::chrono::steady_clock::now() > deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
