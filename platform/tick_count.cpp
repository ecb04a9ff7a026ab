/*
 * Reads the boot-time clock, which keeps counting through suspend, and keeps only the low 32 bits
 * of its milliseconds.
 */
#include "platform/tick_count.h"

#include <ctime>

DWORD GetTickCount() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const auto milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                            static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
  return static_cast<DWORD>(milliseconds);  // wraps by design
}
