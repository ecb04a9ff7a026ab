// A small HTTP/1.1 server and a recording HTTP proxy for the browser tests, on loopback ports
// the system picks. Each runs its own threads and stops in its destructor.
//
// Server routes (GET):
//   /page?…         an HTML page whose title is "page" and whose body shows the path
//   /redirect       302 to /page?redirected
//   /slow           sends its headers and part of a page, then holds the connection open until
//                   the server stops or kSlowSeconds pass
//   /cookie         sets the cookie "visit=1" (persistent) and shows a page
//   /echo-agent     a page whose body is the request's User-Agent
//   anything else   404
// Every request is recorded (request line and headers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: origin form to a server, absolute form to a proxy
  std::string userAgent;
  std::string proxyAuthorization;
};

class LoopbackServer {
 public:
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  virtual ~LoopbackServer();

  int port() const { return port_; }
  std::vector<RecordedRequest> requests() const;
  // A closed loopback port: connections to it are refused.
  static int closedPort();

 protected:
  LoopbackServer();
  // Starts listening; call from the derived constructor.
  void start();
  // Handles one connection's request; `fd` is closed afterwards.
  virtual void serve(int fd, const RecordedRequest& request, const std::string& rawHead) = 0;
  bool stopping() const { return stopping_; }
  // Stops accepting and joins every connection thread; derived destructors call it first, while
  // their part that serves connections still exists.
  void stop();
  // Waits until the server stops or `seconds` pass.
  void waitForStop(int seconds);

 private:
  void acceptLoop();
  void handle(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  std::vector<std::thread> workers_;  // guarded by lock_
  std::vector<RecordedRequest> requests_;  // guarded by lock_
};

class TestHttpServer final : public LoopbackServer {
 public:
  static constexpr int kSlowSeconds = 20;
  TestHttpServer() { start(); }
  ~TestHttpServer() override;
  std::string url(const std::string& path) const;

 private:
  void serve(int fd, const RecordedRequest& request, const std::string& rawHead) override;
};

// Forwards requests in absolute form ("GET http://host:port/path HTTP/1.1") to their server and
// the answer back; records each request.
class RecordingProxy final : public LoopbackServer {
 public:
  RecordingProxy() { start(); }
  ~RecordingProxy() override;

 private:
  void serve(int fd, const RecordedRequest& request, const std::string& rawHead) override;
};

// Writes all of `text` to `fd` (errors ignored: the peer may have gone).
void writeAll(int fd, const std::string& text);
