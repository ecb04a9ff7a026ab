// The file layer under atom files and file-backed bitmaps: a handle is the runtime's file
// reference of a file opened by fileOpen, -1 means none; every call on another fails with EBADF.
// Positions and sizes are the low 32 bits of the runtime's 64-bit values (a database file is
// limited to 2^31 - 1 bytes).
#pragma once

#include <cstdint>

constexpr int kFileModeReadWrite = 0x2;
constexpr int kFileModeCreate = 0x200;
constexpr int kFileModeTruncate = 0x400;
// Opens for reading only, whatever the other bits say: every write through the handle then fails
// with EBADF, and nothing is created or truncated.
constexpr int kFileModeReadOnly = 0x800;

enum FileOrigin : int {
  kFromCurrent = 0,  // current position + offset
  kFromEnd = 1,      // file length - offset
  kFromStart = 2,    // offset
};

// Opens read-write; with kFileModeCreate a missing file is created; with kFileModeTruncate the
// length becomes 0. A mode with neither of the two low bits set (read-only) fails. -1 on failure.
int32_t fileOpen(const char* path, int mode);
int32_t fileClose(int32_t handle);
// New position, or -1. A position beyond the end first grows the file to it; a position below 0
// fails like any other failed seek.
int32_t fileSeek(int32_t handle, int32_t offset, int origin);
// Bytes transferred; 0 when the runtime reports an error.
int32_t fileRead(int32_t handle, void* address, int32_t count);
int32_t fileWrite(int32_t handle, const void* address, int32_t count);
// Positioned transfers at `offset` from the start: the handle's position stays where it was, and
// no seek or length query precedes them. A write beyond the end grows the file, the gap reading as
// zeros. Bytes transferred (fewer at the end of the file); 0 with errno set on failure, EINVAL for
// an offset below 0 or a transfer that would end past 2^31 - 1.
int32_t fileReadAt(int32_t handle, void* address, int32_t count, int32_t offset);
int32_t fileWriteAt(int32_t handle, const void* address, int32_t count, int32_t offset);
// Sets the length, then the position to it. 0, or -1 on failure.
int32_t fileTruncate(int32_t handle, int32_t length);
// 0 on success, else the runtime's error code.
int32_t fileDelete(const char* path);
// Bytes between the position and the end of the file (0 when the position is beyond the end),
// or -1 when the handle cannot tell. When the layer already knows that at least `wanted` bytes
// follow the position it answers without asking the file, with a count that may fall short of
// the true one but is at least `wanted`.
int64_t fileRemaining(int32_t handle, int64_t wanted = -1);
