// The Internet options of the default connection, as the browser reads them: the per-connection
// options (flags, proxy server, bypass list) and the proxy's user name and password.
//
// On Linux they come from the environment, as other programs of the system read them:
//
//   VARIABLE                  ANSWERS
//   http_proxy, HTTP_PROXY    proxy for http:  [scheme://][user[:password]@]host[:port][/...]
//   https_proxy, HTTPS_PROXY  proxy for https: the same form
//   no_proxy, NO_PROXY        hosts reached directly, separated by commas (or blanks)
//
// The lower-case variable wins when both are set; an empty variable counts as unset.
//
// INTERNET_PER_CONN_FLAGS holds PROXY_TYPE_DIRECT, plus PROXY_TYPE_PROXY when a proxy variable
// is set. INTERNET_PER_CONN_PROXY_SERVER is "host:port" when one proxy serves both schemes (or
// only one is set), else "http=host:port;https=host:port"; the port is written only when the
// variable gives one. INTERNET_PER_CONN_PROXY_BYPASS is the no_proxy entries joined by ";", absent
// when no_proxy is unset. The user name and password are the percent-decoded user information of
// the http proxy, else of the https proxy.
//
// Texts returned in options are owned by the caller and released with GlobalFree.
#pragma once

#include "platform/win_types.h"

inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;

inline constexpr DWORD INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr DWORD INTERNET_OPTION_PROXY_PASSWORD = 44;
inline constexpr DWORD INTERNET_OPTION_PER_CONNECTION_OPTION = 75;

inline constexpr DWORD INTERNET_PER_CONN_FLAGS = 1;
inline constexpr DWORD INTERNET_PER_CONN_PROXY_SERVER = 2;
inline constexpr DWORD INTERNET_PER_CONN_PROXY_BYPASS = 3;

inline constexpr DWORD PROXY_TYPE_DIRECT = 1;
inline constexpr DWORD PROXY_TYPE_PROXY = 2;

struct INTERNET_PER_CONN_OPTIONA {
  DWORD dwOption;
  union {
    DWORD dwValue;
    char* pszValue;  // null when the option has no text
  } Value;
};

struct INTERNET_PER_CONN_OPTION_LISTA {
  DWORD dwSize;
  const char* pszConnection;  // null: the default connection
  DWORD dwOptionCount;
  DWORD dwOptionError;  // index of the option that failed
  INTERNET_PER_CONN_OPTIONA* pOptions;
};

// Answers INTERNET_OPTION_PER_CONNECTION_OPTION with an INTERNET_PER_CONN_OPTION_LISTA buffer,
// and INTERNET_OPTION_PROXY_USERNAME / _PASSWORD into a text buffer of *length bytes (*length
// becomes the text's length; ERROR_INSUFFICIENT_BUFFER with the size needed when it does not fit).
// `internet` must be null (the default connection). Returns 0 with the last error set on failure.
BOOL InternetQueryOptionA(void* internet, DWORD option, void* buffer, DWORD* length);

// Releases a text returned in an option; accepts null.
void GlobalFree(void* block);
