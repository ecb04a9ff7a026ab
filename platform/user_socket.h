// The current user's runtime folder and the named objects in it: the common ground of the named
// mutex (a locked file) and the message window (a listening Unix socket).
//
// The folder is "$XDG_RUNTIME_DIR/nuv" when XDG_RUNTIME_DIR names an absolute folder of the
// user's that nobody else may enter (and its path leaves room for socket names), else
// "/tmp/nuv-" UID. It is created with mode 0700 and checked on every use: a folder that is not
// a real folder, belongs to another user or lets others in is refused (EACCES), never repaired,
// since another user could have made it to catch our names. Nobody else can therefore create,
// hold, connect to or replace an object of ours.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// The folder (see above), or nothing with errno set.
std::optional<std::string> userRuntimeFolder();

// The path of the object `name` of `kind` ("mutex", "window") in the folder: KIND "-" NAME with
// every byte outside [A-Za-z0-9._-] written as %XX. A path longer than `limit` bytes (or a file
// name longer than the system allows) has its name
// cut and followed by "~" and a 128-bit hash of the whole name, so distinct names stay distinct.
// Nothing, with errno set, when the folder is refused.
std::optional<std::string> userObjectPath(std::string_view kind, std::string_view name,
                                          std::size_t limit);

struct UserSocketAddress {
  sockaddr_un address;
  socklen_t length;
};
// The socket address of `name` of `kind`, or nothing with errno set.
std::optional<UserSocketAddress> userSocketAddress(std::string_view kind, std::string_view name);

// A close-on-exec socket of `type` bound to `address` and listening. A socket file left by a
// process that ended is replaced. Invalid with errno set on failure (EADDRINUSE when another
// socket listens under the name).
UniqueFd listenUserSocket(int type, const UserSocketAddress& address);

// A close-on-exec socket of `type` connected to `address`. Invalid with errno set on failure
// (ECONNREFUSED or ENOENT when nobody listens under the name).
UniqueFd connectUserSocket(int type, const UserSocketAddress& address);

// Whether the process at the other end of connected socket `fd` runs as the current effective
// user.
bool peerIsCurrentUser(int fd);

// The process id at the other end of connected socket `fd`, or 0 when unknown.
pid_t peerProcess(int fd);
