// A named mutex created with initial ownership: the claim on a name that decides which start of
// a program is its first instance.
//
// The name is the current user's: a lock file in the user's runtime folder (user_socket.h),
// which no other user can create, open or lock. It is held by the one NamedMutex that took the
// lock, until that object is destroyed or its process ends in any way (a crash or SIGKILL
// included): the kernel releases the lock. The claim is not inherited by programs the holder
// starts. The lock file stays in the folder; it is only a name.
#pragma once

#include <string_view>

#include "platform/unique_fd.h"
#include "platform/win_types.h"

class NamedMutex {
 public:
  // Creates the mutex `name` (any bytes but NUL) owned by the caller. status() tells the
  // outcome: ERROR_SUCCESS (the caller holds the name), ERROR_ALREADY_EXISTS (another holder
  // has it; this object holds nothing) or another system error code (nothing is held; the
  // runtime folder refused is ERROR_ACCESS_DENIED).
  explicit NamedMutex(std::string_view name);

  DWORD status() const { return status_; }
  bool owned() const { return status_ == ERROR_SUCCESS; }

 private:
  UniqueFd lock_;  // holds the lock while owned
  DWORD status_;
};
