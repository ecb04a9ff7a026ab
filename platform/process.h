// Process creation: starts a program in a working directory without waiting for it.
//
// Paths are WCHAR text; backslashes in them become slashes, so "\opt\app\bin\tool" names
// "/opt/app/bin/tool". A relative program path is taken from the caller's current directory,
// never from the new process's.
//
// The new process receives the program's path as its only argument and the caller's
// environment. It inherits the caller's standard input, output and error; other descriptors
// only when inheritHandles is non-zero, and then those not marked close-on-exec.
//
// Handles: hProcess and hThread are file descriptors (pidfds of the new process, 3 or above,
// close-on-exec) owned by the caller until CloseHandle. They are null when the kernel offers no
// pidfds; the process runs all the same. Closing them neither waits for nor reaps the process:
// it stays a child of the caller, which reaps it (or ignores SIGCHLD) if it outlives it.
#pragma once

#include "platform/win_types.h"

struct SECURITY_ATTRIBUTES;

// Only `cb` is read. Its Windows layout is kept so that callers zero-fill and size it alike.
struct STARTUPINFOW {
  DWORD cb;
  WCHAR* lpReserved;
  WCHAR* lpDesktop;
  WCHAR* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts `applicationName` with `currentDirectory` (null: the caller's) as working directory.
// Returns non-zero and fills *processInformation when the process was created; otherwise 0 with
// the reason in GetLastError(): ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_FORMAT (not a program), ERROR_DIRECTORY (working directory missing or not a
// directory), ERROR_INVALID_PARAMETER. The layer offers only the forms its callers use: a
// commandLine, environment, security attributes or creationFlags other than null (0), or a null
// applicationName, startupInfo or processInformation, fail with ERROR_INVALID_PARAMETER.
BOOL CreateProcessW(const WCHAR* applicationName, WCHAR* commandLine,
                    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const WCHAR* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation) noexcept;

// Closes a process or thread handle. A null handle or one that is not open fails with
// ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle) noexcept;
