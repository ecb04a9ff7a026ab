#include "platform/named_mutex.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/user_socket.h"

NamedMutex::NamedMutex(std::string_view name) : status_(ERROR_SUCCESS) {
  const std::optional<std::string> path = userObjectPath("mutex", name, PATH_MAX - 1);
  if (path) {
    lock_.reset(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  }
  if (lock_.valid() && ::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) return;
  status_ = lock_.valid() && errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : errorFromErrno(errno);
  lock_.reset();
}
