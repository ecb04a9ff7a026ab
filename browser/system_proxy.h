// The system's proxy settings, as the browser hands them to the engine's standard preferences.
#pragma once

#include <optional>
#include <string>

struct SystemProxy {
  std::string server;       // as the system gives it
  std::string bypass;       // the system's list with every ";" replaced by ","; empty when none
  std::string credentials;  // "user:password", "user:" or empty
};

// The settings of the default Internet connection, or nothing when the system names no proxy
// (its flags lack the proxy type, or no server text came back): the preferences are then left
// as they are.
std::optional<SystemProxy> readSystemProxy();

// Copies the system settings into the standard preferences (nothing when readSystemProxy gives
// nothing).
void applySystemProxy();
