#include "platform/internet_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// Sets the proxy variables for one case and restores "unset" afterwards.
class ProxyEnvironment {
 public:
  ProxyEnvironment(const char* http, const char* https, const char* noProxy) {
    for (const char* name : kNames) ::unsetenv(name);
    if (http) ::setenv("http_proxy", http, 1);
    if (https) ::setenv("https_proxy", https, 1);
    if (noProxy) ::setenv("no_proxy", noProxy, 1);
  }
  ~ProxyEnvironment() {
    for (const char* name : kNames) ::unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
};

struct PerConnection {
  DWORD flags = 0;
  std::string server = "(none)";
  std::string bypass = "(none)";
};

PerConnection queryPerConnection() {
  INTERNET_PER_CONN_OPTIONA options[3] = {{INTERNET_PER_CONN_FLAGS, {}},
                                          {INTERNET_PER_CONN_PROXY_SERVER, {}},
                                          {INTERNET_PER_CONN_PROXY_BYPASS, {}}};
  INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, nullptr, 3, 0, options};
  DWORD length = sizeof list;
  EXPECT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length));
  PerConnection result;
  result.flags = options[0].Value.dwValue;
  if (options[1].Value.pszValue) result.server = options[1].Value.pszValue;
  if (options[2].Value.pszValue) result.bypass = options[2].Value.pszValue;
  GlobalFree(options[1].Value.pszValue);
  GlobalFree(options[2].Value.pszValue);
  return result;
}

std::string queryText(DWORD option) {
  char buffer[200];
  DWORD length = sizeof buffer;
  EXPECT_TRUE(InternetQueryOptionA(nullptr, option, buffer, &length));
  return std::string(buffer, length);
}

TEST(InternetOptions, ProxyVariablesAnswerThePerConnectionOptions) {
  struct Case {
    const char* http;
    const char* https;
    const char* noProxy;
    DWORD flags;
    const char* server;
    const char* bypass;
  } cases[] = {
      {nullptr, nullptr, nullptr, PROXY_TYPE_DIRECT, "(none)", "(none)"},
      {"", "", "", PROXY_TYPE_DIRECT, "(none)", "(none)"},
      {"http://proxy.test:3128/", nullptr, nullptr, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY,
       "proxy.test:3128", "(none)"},
      {"proxy.test:3128", "http://proxy.test:3128", "localhost,.local, 10.0.0.1",
       PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, "proxy.test:3128", "localhost;.local;10.0.0.1"},
      {"http://a:1", "http://b:2", nullptr, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY,
       "http=a:1;https=b:2", "(none)"},
      {nullptr, "http://u:p@secure.test", nullptr, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY,
       "secure.test", "(none)"},
      {"http://:3128", nullptr, "x", PROXY_TYPE_DIRECT, "(none)", "x"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment environment(c.http, c.https, c.noProxy);
    PerConnection answer = queryPerConnection();
    std::string label = std::string("http_proxy=") + (c.http ? c.http : "(unset)");
    EXPECT_EQ(answer.flags, c.flags) << label;
    EXPECT_EQ(answer.server, c.server) << label;
    EXPECT_EQ(answer.bypass, c.bypass) << label;
  }
}

TEST(InternetOptions, CredentialsComeFromTheProxyUserInformation) {
  struct Case {
    const char* http;
    const char* https;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://proxy:8080", nullptr, "", ""},
      {"http://ann@proxy:8080", nullptr, "ann", ""},
      {"http://ann:se%3Acret@proxy:8080", nullptr, "ann", "se:cret"},
      {"http://:only-password@proxy:8080", nullptr, "", "only-password"},
      {nullptr, "https://bob:pw@proxy", "bob", "pw"},
      {"http://first:1@a", "http://second:2@b", "first", "1"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment environment(c.http, c.https, nullptr);
    EXPECT_EQ(queryText(INTERNET_OPTION_PROXY_USERNAME), c.user) << c.http;
    EXPECT_EQ(queryText(INTERNET_OPTION_PROXY_PASSWORD), c.password) << c.http;
  }
}

TEST(InternetOptions, RefusesWhatItCannotAnswer) {
  ProxyEnvironment environment("http://averyveryverylongusername@proxy", nullptr, nullptr);
  char small[4];
  DWORD length = sizeof small;
  EXPECT_FALSE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY_USERNAME, small, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof "averyveryverylongusername");

  length = sizeof small;
  EXPECT_FALSE(InternetQueryOptionA(nullptr, 99, small, &length));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);

  int handle = 0;
  EXPECT_FALSE(InternetQueryOptionA(&handle, INTERNET_OPTION_PROXY_USERNAME, small, &length));

  INTERNET_PER_CONN_OPTIONA options[2] = {{INTERNET_PER_CONN_PROXY_SERVER, {}}, {77, {}}};
  INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, nullptr, 2, 0, options};
  length = sizeof list;
  EXPECT_FALSE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length));
  EXPECT_EQ(list.dwOptionError, 1u);
  GlobalFree(options[0].Value.pszValue);
}

}  // namespace
