/*
 * Serves the browser tests over loopback TCP with a listening socket on a port the system picks,
 * an accept thread, and one worker thread per connection. Each worker reads the request head,
 * records its method, target, User-Agent and Proxy-Authorization under the shared lock, hands the
 * connection to the derived serve, then closes it. TestHttpServer answers fixed routes with
 * complete responses marked Connection: close, while RecordingProxy rewrites an absolute-form
 * request to origin form and relays the upstream's bytes back. stop sets the stopping flag, wakes
 * waitForStop, and joins the acceptor before the workers, so the worker list is complete when it
 * is taken.
 */
#include "browser/tests/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

int listenOnLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // SO_REUSEADDR lets a port be bound again soon after an earlier socket on it closed.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// Reads until the end of the head ("\r\n\r\n"); empty when the peer closes first.
std::string readHead(int fd) {
  std::string head;
  char buffer[4096];
  // The loop ends once the blank line has arrived or 64 KiB are gathered, so an oversized head
  // comes back without its terminator; each wait is bounded by 10 s, and a timeout, poll error,
  // end of stream or read error gives empty, which handle treats as no request.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd waiting = {fd, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) <= 0) return {};
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return {};
    head.append(buffer, static_cast<size_t>(got));
  }
  return head;
}

// Skips the request line, strips each line's trailing CR, and matches the name case-insensitively
// only when a colon follows it directly; the first match wins, so "user-agent:  X" asked as
// "User-Agent" gives "X", and a missing header gives empty.
std::string header(const std::string& head, const char* name) {
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  size_t nameLength = std::strlen(name);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The size check keeps line[nameLength] in range before the colon is tested.
    if (line.size() > nameLength && line[nameLength] == ':' && ::strncasecmp(line.c_str(), name, nameLength) == 0) {
      size_t value = line.find_first_not_of(' ', nameLength + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return {};
}

// Each line in extraHeaders must end in "\r\n", because the blank line follows it directly;
// Content-Length counts the body's bytes.
std::string response(int status, const char* reason, const std::string& body,
                     const std::string& extraHeaders = {}) {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason << "\r\n"
      << "Content-Type: text/html; charset=utf-8\r\n"
      << "Content-Length: " << body.size() << "\r\n"
      << "Connection: close\r\n"
      << extraHeaders << "\r\n"
      << body;
  return out.str();
}

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

}  // namespace

// MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE; a partial
// send continues from `done`.
void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

// --- LoopbackServer ------------------------------------------------------------------------------

LoopbackServer::LoopbackServer() = default;

void LoopbackServer::start() {
  // listener_ and port_ are set before the accept thread starts reading them.
  listener_ = listenOnLoopback(&port_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::acceptLoop() {
  while (!stopping_) {
    pollfd waiting = {listener_, POLLIN, 0};
    // The 100 ms poll rechecks stopping_ at least ten times a second.
    if (::poll(&waiting, 1, 100) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The lock is needed because stop swaps workers_ out from another thread.
    std::lock_guard<std::mutex> guard(lock_);
    workers_.emplace_back([this, fd] { handle(fd); });
  }
}

void LoopbackServer::handle(int fd) {
  std::string head = readHead(fd);
  if (!head.empty()) {
    RecordedRequest request;
    // Splits the request line on whitespace: "GET /page?x HTTP/1.1" gives method "GET" and target
    // "/page?x".
    std::istringstream line(head.substr(0, head.find("\r\n")));
    line >> request.method >> request.target;
    request.userAgent = header(head, "User-Agent");
    request.proxyAuthorization = header(head, "Proxy-Authorization");
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
    }
    serve(fd, request, head);
  }
  ::close(fd);
}

void LoopbackServer::waitForStop(int seconds) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate returns at once if stopping has already begun; stop sets the flag under this
  // lock before notifying, so the wake-up cannot be lost.
  stopped_.wait_for(guard, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

int LoopbackServer::closedPort() {
  int port = 0;
  // Binds a fresh port and closes it at once, leaving no listener on that port.
  int fd = listenOnLoopback(&port);
  ::close(fd);
  return port;
}

void LoopbackServer::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The check under the lock makes repeated calls return early, such as the base destructor's
    // call after a derived destructor has already stopped.
    if (stopping_) return;
    stopping_ = true;
  }
  stopped_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Workers are joined outside the lock because handle takes lock_ to record requests, and
    // joining while holding it would block them.
    threads.swap(workers_);
  }
  for (std::thread& thread : threads) thread.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

// --- TestHttpServer ------------------------------------------------------------------------------

TestHttpServer::~TestHttpServer() { stop(); }

std::string TestHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void TestHttpServer::serve(int fd, const RecordedRequest& request, const std::string&) {
  const std::string& target = request.target;
  // The query is ignored for routing but stays in the target shown by the /page and 404 bodies.
  std::string path = target.substr(0, target.find('?'));
  if (path == "/page") {
    writeAll(fd, response(200, "OK", page("page", "<p>" + target + "</p>")));
  } else if (path == "/redirect") {
    writeAll(fd, response(302, "Found", "", "Location: /page?redirected\r\n"));
  } else if (path == "/slow") {
    // The declared Content-Length of 100000 is larger than the bytes sent, so the client keeps
    // waiting for the rest of the body.
    writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n"
                 "Connection: close\r\n\r\n<html><head><title>slow</title></head><body>" +
                     std::string(4096, ' ') + "<p>slow</p>");
    // The worker blocks here until stop wakes it or kSlowSeconds pass; handle then closes the
    // connection.
    waitForStop(kSlowSeconds);
  } else if (path == "/cookie") {
    writeAll(fd, response(200, "OK", page("cookie", "set"),
                          "Set-Cookie: visit=1; Max-Age=86400; Path=/\r\n"));
  } else if (path == "/echo-agent") {
    writeAll(fd, response(200, "OK", page("agent", request.userAgent)));
  } else {
    writeAll(fd, response(404, "Not Found", page("missing", target)));
  }
}

// --- RecordingProxy ------------------------------------------------------------------------------

RecordingProxy::~RecordingProxy() { stop(); }

void RecordingProxy::serve(int fd, const RecordedRequest& request, const std::string& rawHead) {
  // http://host:port/path → connect to host:port, send "METHOD /path HTTP/1.1" and the headers.
  const std::string& target = request.target;
  size_t hostStart = target.find("://");
  if (hostStart == std::string::npos) {
    writeAll(fd, response(400, "Bad Request", page("proxy", "absolute form expected")));
    return;
  }
  hostStart += 3;
  size_t pathStart = target.find('/', hostStart);
  std::string hostPort = target.substr(hostStart, pathStart - hostStart);
  std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
  size_t colon = hostPort.rfind(':');
  // The port is read after the last colon and defaults to 80; atoi gives 0 for text that is not a
  // number.
  int port = colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1);

  int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // tests reach loopback servers only
  if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (upstream >= 0) ::close(upstream);
    writeAll(fd, response(502, "Bad Gateway", page("proxy", "no upstream")));
    return;
  }
  // Only the request line is rewritten into origin form; every header line, Proxy-Authorization
  // included, is copied unchanged from its leading CRLF up to the blank line, which is then added
  // back.
  std::string head = request.method + " " + path + " HTTP/1.1" +
                     rawHead.substr(rawHead.find("\r\n"), rawHead.find("\r\n\r\n") - rawHead.find("\r\n")) +
                     "\r\n\r\n";
  writeAll(upstream, head);
  char buffer[8192];
  // Relays the answer until the upstream closes, a read fails or the proxy stops; the 200 ms poll
  // bounds how long stop waits for this worker.
  while (!stopping()) {
    pollfd waiting = {upstream, POLLIN, 0};
    int ready = ::poll(&waiting, 1, 200);
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t got = ::read(upstream, buffer, sizeof buffer);
    if (got <= 0) break;
    writeAll(fd, std::string(buffer, static_cast<size_t>(got)));
  }
  ::close(upstream);
}
