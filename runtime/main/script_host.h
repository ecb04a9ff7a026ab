// A machine ready for application scripts: runtime globals defined and extensions loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"

struct txMachine;

// Text of an exception for a person: its string form, then its stack when it has one.
std::string describeException(txMachine* the, txSlot exception);

class ScriptHost {
 public:
  // `argv` becomes Nuv.argv. Raises std::runtime_error when an extension fails to load.
  explicit ScriptHost(const std::vector<std::string>& argv);
  // Closes the machine's windows before the machine ends.
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  txMachine* machine() const { return machine_.get(); }

  // Runs a script file. Returns 0, or 1 after printing an uncaught exception to stderr.
  int runFile(const std::string& path);

  // Text of an exception for a person (describeException).
  std::string describe(txSlot exception) { return describeException(machine(), exception); }

 private:
  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_;
};
