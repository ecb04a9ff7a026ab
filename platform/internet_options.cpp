/*
 * Answers proxy queries in the manner of WinINet's InternetQueryOptionA from the http_proxy,
 * https_proxy and no_proxy environment variables, which are read again on every call. Each proxy
 * URL is reduced to its host and port plus percent-decoded credentials. The per-connection answer
 * fills the caller's option list with strings from malloc, which GlobalFree releases. Failures set
 * the last error and return 0.
 */
#include "platform/internet_options.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct ProxyURL {
  std::string hostPort;  // "host" or "host:port"
  std::string user;
  std::string password;
};

// The lower-case name wins, and a variable set to an empty value counts as unset.
std::optional<std::string> environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Decoding needs two characters after '%', and both must be hex digits; otherwise the '%' is
    // kept. So "p%40ss" gives "p@ss", but "50%" stays "50%".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// [scheme://][user[:password]@]host[:port][/...]; nothing when no host is left.
std::optional<ProxyURL> parseProxy(std::string_view text) {
  if (size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find_first_of("/?#"));
  ProxyURL proxy;
  if (size_t at = text.rfind('@'); at != std::string_view::npos) {
    std::string_view userInfo = text.substr(0, at);
    size_t colon = userInfo.find(':');
    proxy.user = percentDecode(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) proxy.password = percentDecode(userInfo.substr(colon + 1));
    text.remove_prefix(at + 1);
  }
  // A host that is empty, or that starts with ':' (a port alone), makes the whole variable count
  // as no proxy.
  if (text.empty() || text[0] == ':') return std::nullopt;
  proxy.hostPort = std::string(text);
  return proxy;
}

struct Settings {
  std::optional<ProxyURL> http;
  std::optional<ProxyURL> https;
  std::optional<std::string> bypass;

  // Credentials come from the HTTP proxy when one parsed, and otherwise from the HTTPS proxy.
  const ProxyURL* credentialsSource() const { return http ? &*http : https ? &*https : nullptr; }
};

Settings readSettings() {
  Settings settings;
  if (auto http = environment("http_proxy", "HTTP_PROXY")) settings.http = parseProxy(*http);
  if (auto https = environment("https_proxy", "HTTPS_PROXY")) settings.https = parseProxy(*https);
  if (auto noProxy = environment("no_proxy", "NO_PROXY")) {
    std::string joined;
    size_t start = 0;
    // Splits on commas, spaces and tabs, skips empty pieces and joins the rest with ';'.
    // "localhost, .corp,," becomes "localhost;.corp", and a value made only of separators gives an
    // empty but present bypass list.
    while (start <= noProxy->size()) {
      size_t end = noProxy->find_first_of(", \t", start);
      if (end == std::string::npos) end = noProxy->size();
      if (end > start) {
        if (!joined.empty()) joined += ';';
        joined += noProxy->substr(start, end - start);
      }
      start = end + 1;
    }
    settings.bypass = joined;
  }
  return settings;
}

std::optional<std::string> proxyServer(const Settings& settings) {
  // Distinct hosts give "http=a:1;https=b:2". Equal hosts, or a single proxy, give just that host
  // and port.
  if (settings.http && settings.https && settings.http->hostPort != settings.https->hostPort) {
    return "http=" + settings.http->hostPort + ";https=" + settings.https->hostPort;
  }
  if (settings.http) return settings.http->hostPort;
  if (settings.https) return settings.https->hostPort;
  return std::nullopt;
}

char* copyText(const std::string& text) {
  // malloc is used rather than new because the caller releases these strings through GlobalFree,
  // which calls free.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return 0;
}

BOOL answerPerConnection(const Settings& settings, void* buffer, DWORD* length) {
  if (!buffer || !length || *length < sizeof(INTERNET_PER_CONN_OPTION_LISTA)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTA*>(buffer);
  if (list->pszConnection || (list->dwOptionCount && !list->pOptions)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::optional<std::string> server = proxyServer(settings);
  // Every string slot is nulled before any is filled, so a slot the loop never reaches reads as
  // null.
  for (DWORD i = 0; i < list->dwOptionCount; ++i) list->pOptions[i].Value.pszValue = nullptr;
  for (DWORD i = 0; i < list->dwOptionCount; ++i) {
    INTERNET_PER_CONN_OPTIONA& option = list->pOptions[i];
    switch (option.dwOption) {
      case INTERNET_PER_CONN_FLAGS:
        // PROXY_TYPE_DIRECT is always set, and PROXY_TYPE_PROXY is added when some proxy host is
        // configured.
        option.Value.dwValue = PROXY_TYPE_DIRECT | (server ? PROXY_TYPE_PROXY : 0);
        break;
      case INTERNET_PER_CONN_PROXY_SERVER:
        if (server && !(option.Value.pszValue = copyText(*server))) {
          return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        break;
      case INTERNET_PER_CONN_PROXY_BYPASS:
        if (settings.bypass && !(option.Value.pszValue = copyText(*settings.bypass))) {
          return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        break;
      default:
        // dwOptionError receives the index of the first unknown option; options before it have
        // already been filled.
        list->dwOptionError = i;
        return fail(ERROR_INTERNET_INVALID_OPTION);
    }
  }
  return 1;
}

BOOL answerText(const std::string& text, void* buffer, DWORD* length) {
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  // A missing or short buffer gets back the size it needs, including the terminating 0. On success
  // the length excludes that 0, so "user" needs 5 and reports 4.
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<DWORD>(text.size() + 1);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<DWORD>(text.size());
  return 1;
}

}  // namespace

BOOL InternetQueryOptionA(void* internet, DWORD option, void* buffer, DWORD* length) {
  // Only the global query, made with a null handle, is answered.
  if (internet) return fail(ERROR_INVALID_HANDLE);
  Settings settings = readSettings();
  const ProxyURL* credentials = settings.credentialsSource();
  switch (option) {
    case INTERNET_OPTION_PER_CONNECTION_OPTION:
      return answerPerConnection(settings, buffer, length);
    case INTERNET_OPTION_PROXY_USERNAME:
      return answerText(credentials ? credentials->user : std::string(), buffer, length);
    case INTERNET_OPTION_PROXY_PASSWORD:
      return answerText(credentials ? credentials->password : std::string(), buffer, length);
    default:
      return fail(ERROR_INTERNET_INVALID_OPTION);
  }
}

void GlobalFree(void* block) { std::free(block); }
