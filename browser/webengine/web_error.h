// A failed load, as the engine reports it to the frame-load delegate: an error domain, a code and
// an optional description for a person.
//
// The engine's own errors are translated into the URL error domain where a load error has a
// meaning there; the rest keep their engine domain (the GLib error quark's name) and code:
//
//   ENGINE ERROR                                         DOMAIN              CODE
//   load cancelled (network "cancelled", I/O "cancelled")  kURLErrorDomain    kURLErrorCancelled
//   no connection: host not found, connection refused,   kURLErrorDomain    kURLErrorNotConnected
//     host or network unreachable, connection timed out
//   anything else                                        its quark's name    its code
#pragma once

#include <optional>
#include <string>

typedef struct _GError GError;

namespace webengine {

inline constexpr char kURLErrorDomain[] = "CFURLErrorDomain";
inline constexpr int kURLErrorCancelled = -999;
inline constexpr int kURLErrorNotConnected = -1009;

struct WebError {
  std::string domain;  // empty: no domain
  int code = 0;
  std::optional<std::string> description;
};

WebError webErrorFromGError(const GError* error);

}  // namespace webengine
