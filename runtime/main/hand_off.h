// The sending end of the messages a later start of a program sends to its running instance
// (runtime-interface/nuv_runtime.h): a file-argument block (file_args.h) placed in a fresh shared
// section kNuvFileOpenPrefix + decimal key, and a registered message with wParam 0 and lParam the
// key sent to the window of class kNuvUtilityWindowClass named after the program's file name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/window_message.h"
#include "platform/win_types.h"

struct HandOffResult {
  std::optional<LRESULT> answer;  // the receiver's answer; nothing when it gave none
  DWORD error = ERROR_SUCCESS;    // why there is no answer (sendWindowMessage's codes)
  pid_t receiver = 0;             // the receiving process, once connected
};

// Sends `message` with the `size` bytes of `block` to the running instance of `programName` and
// returns once the receiver has answered (it has read the block by then), when there is nobody
// to send to, or after about `patienceMs`. The section is removed before this returns.
HandOffResult sendFileBlock(const std::string& programName, std::string_view message,
                            const void* block, std::size_t size, int patienceMs);
