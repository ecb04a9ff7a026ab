#include "platform/named_mutex.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/abstract_socket.h"

NamedMutex::NamedMutex(std::string_view name)
    : socket_(bindAbstract(SOCK_DGRAM, abstractAddress("mutex", name))),
      status_(ERROR_SUCCESS) {
  if (!socket_.valid()) {
    status_ = errno == EADDRINUSE ? ERROR_ALREADY_EXISTS : errorFromErrno(errno);
  }
}
