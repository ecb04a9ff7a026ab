// nuv-run SCRIPT [ARG...]: runs SCRIPT headless in a fresh engine with every extension loaded.
// Exit status: 0 when the script completes, 1 on an uncaught exception (printed to stderr), or
// the status the script gave to Nuv.exit.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/main/script_host.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: nuv-run SCRIPT [ARG...]\n");
    return 2;
  }
  std::vector<std::string> arguments(argv + 2, argv + argc);
  try {
    ScriptHost host(arguments);
    int status = host.runFile(argv[1]);
    std::fflush(nullptr);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nuv-run: cannot start: %s\n", e.what());
    return 1;
  }
}
