// The tick count: milliseconds since the system started, wrapping around every 2^32 ms (about
// 49.7 days). Time spent suspended counts.
#pragma once

#include "platform/win_types.h"

DWORD GetTickCount();
