// Names in the kernel's abstract Unix socket namespace: the common ground of the named mutex and
// the message window. A name is held by at most one socket at a time and is released by the
// kernel when that socket closes, including when its process dies by any signal.
//
// The namespace is shared by every user of the machine and has no permissions. Names are made
// per user by carrying the effective user id, and connections are checked with the peer's
// credentials (peerIsCurrentUser); another user can still occupy a name of ours by binding it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// The address of `name` in the namespace of `kind` ("mutex", "window") for the current user:
// "nuv-" UID "-" KIND "-" NAME after the leading NUL. A name that would not fit in sun_path is
// cut and followed by "~" and a 128-bit hash of the whole of it, so distinct names stay distinct.
struct AbstractAddress {
  sockaddr_un address;
  socklen_t length;
};
AbstractAddress abstractAddress(std::string_view kind, std::string_view name);

// A close-on-exec socket of `type` bound to `address`. Invalid with errno set on failure
// (EADDRINUSE when the name is held).
UniqueFd bindAbstract(int type, const AbstractAddress& address);

// A close-on-exec socket of `type` connected to `address`. Invalid with errno set on failure
// (ECONNREFUSED when nobody listens under the name).
UniqueFd connectAbstract(int type, const AbstractAddress& address);

// Whether the process at the other end of connected socket `fd` runs as the current effective
// user (for a client: the user that created the listening socket).
bool peerIsCurrentUser(int fd);
