/*
 * Reads the default connection's proxy settings through WinINet and hands them to the engine.
 * readSystemProxy queries the flags, the server and the bypass list, then the user name and
 * password. applySystemProxy passes the result to webengine::setProxy only when one came back.
 */
#include "browser/system_proxy.h"

#include <algorithm>

#include "browser/webengine/web_engine.h"
#include "platform/internet_options.h"

namespace {

// The text of a user name or password option; empty when the query fails.
std::string queryCredential(DWORD option) {
  char buffer[200];
  DWORD length = sizeof buffer;
  if (!InternetQueryOptionA(nullptr, option, buffer, &length)) return {};
  // The length is clamped to one less than the buffer, so the 200-byte buffer yields at most 199
  // bytes.
  return std::string(buffer, std::min<DWORD>(length, sizeof buffer - 1));
}

}  // namespace

std::optional<SystemProxy> readSystemProxy() {
  INTERNET_PER_CONN_OPTIONA options[3] = {{INTERNET_PER_CONN_FLAGS, {}},
                                          {INTERNET_PER_CONN_PROXY_SERVER, {}},
                                          {INTERNET_PER_CONN_PROXY_BYPASS, {}}};
  INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, nullptr, 3, 0, options};
  DWORD size = sizeof list;
  std::optional<SystemProxy> proxy;
  if (InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size) &&
      (options[0].Value.dwValue & PROXY_TYPE_PROXY) && options[1].Value.pszValue) {
    proxy.emplace();
    proxy->server = options[1].Value.pszValue;
    if (options[2].Value.pszValue) {
      proxy->bypass = options[2].Value.pszValue;
      // Example: "localhost;*.lan" becomes "localhost,*.lan".
      std::replace(proxy->bypass.begin(), proxy->bypass.end(), ';', ',');
    }
    std::string user = queryCredential(INTERNET_OPTION_PROXY_USERNAME);
    if (!user.empty()) {
      proxy->credentials = user + ":" + queryCredential(INTERNET_OPTION_PROXY_PASSWORD);
    }
  }
  // WinINet allocates these strings for the caller, and they are freed here whether or not a proxy
  // was found.
  GlobalFree(options[1].Value.pszValue);
  GlobalFree(options[2].Value.pszValue);
  return proxy;
}

void applySystemProxy() {
  if (std::optional<SystemProxy> proxy = readSystemProxy()) {
    webengine::setProxy(proxy->server, proxy->bypass, proxy->credentials);
  }
}
