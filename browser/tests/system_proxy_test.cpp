// The system proxy as the browser hands it to the engine: the bypass list with commas, the
// credentials "user:" and "user:password", nothing at all without a proxy.
#include "browser/system_proxy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(SystemProxy, SettingsOfTheDefaultConnection) {
  struct Case {
    const char* http;
    const char* noProxy;
    bool present;
    const char* server;
    const char* bypass;
    const char* credentials;
  } cases[] = {
      {nullptr, "localhost", false, "", "", ""},
      {"http://proxy.test:3128", nullptr, true, "proxy.test:3128", "", ""},
      {"http://proxy.test:3128", "localhost,.test,10.1.2.3", true, "proxy.test:3128",
       "localhost,.test,10.1.2.3", ""},
      {"http://ann@proxy.test:3128", nullptr, true, "proxy.test:3128", "", "ann:"},
      {"http://ann:secret@proxy.test:3128", nullptr, true, "proxy.test:3128", "", "ann:secret"},
      {"http://:secret@proxy.test:3128", nullptr, true, "proxy.test:3128", "", ""},
  };
  for (const Case& c : cases) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      ::unsetenv(name);
    }
    if (c.http) ::setenv("http_proxy", c.http, 1);
    if (c.noProxy) ::setenv("no_proxy", c.noProxy, 1);
    std::optional<SystemProxy> proxy = readSystemProxy();
    ASSERT_EQ(proxy.has_value(), c.present) << (c.http ? c.http : "(none)");
    if (!proxy) continue;
    EXPECT_EQ(proxy->server, c.server);
    EXPECT_EQ(proxy->bypass, c.bypass);
    EXPECT_EQ(proxy->credentials, c.credentials) << c.http;
  }
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
}

}  // namespace
