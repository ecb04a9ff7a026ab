// A named mutex created with initial ownership: the system-wide claim on a name that decides
// which start of a program is its first instance.
//
// The name is held by the one NamedMutex that created it, for the current user, until that object
// is destroyed or its process ends in any way (a crash or SIGKILL included): the kernel releases
// the abstract socket that stands for it. The claim is not inherited by child processes.
#pragma once

#include <string_view>

#include "platform/unique_fd.h"
#include "platform/win_types.h"

class NamedMutex {
 public:
  // Creates the mutex `name` (UTF-8, any bytes but NUL) owned by the caller. status() tells the
  // outcome: ERROR_SUCCESS (the caller holds the name), ERROR_ALREADY_EXISTS (another holder
  // has it; this object holds nothing) or another system error code (nothing is held).
  explicit NamedMutex(std::string_view name);

  DWORD status() const { return status_; }
  bool owned() const { return status_ == ERROR_SUCCESS; }

 private:
  UniqueFd socket_;  // bound to the name while owned
  DWORD status_;
};
