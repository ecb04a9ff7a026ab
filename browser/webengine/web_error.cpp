#include "browser/webengine/web_error.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace webengine {

namespace {

// A load replaced by a new one fails as cancelled, or, when the new load arrives while the old
// one still waits for its navigation decision (seen on slow runs), as interrupted by a policy
// change: both are the application's own doing, not a failure of the page.
bool isCancellation(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

bool isMissingConnection(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return error->code == G_RESOLVER_ERROR_NOT_FOUND;
  if (error->domain != G_IO_ERROR) return false;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_TIMED_OUT:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebError webErrorFromGError(const GError* error) {
  WebError web;
  if (!error) return web;
  if (error->message && *error->message) web.description = error->message;
  if (isCancellation(error)) {
    web.domain = kURLErrorDomain;
    web.code = kURLErrorCancelled;
  } else if (isMissingConnection(error)) {
    web.domain = kURLErrorDomain;
    web.code = kURLErrorNotConnected;
  } else {
    if (error->domain) web.domain = g_quark_to_string(error->domain);
    web.code = error->code;
  }
  return web;
}

}  // namespace webengine
