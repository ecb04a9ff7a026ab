/*
 * Keeps the process's single engine context and settings object in globals, which engineContext
 * and standardPreferences make on first use and shutDown drops. After shutDown, the next call
 * makes fresh ones. The proxy, cookie and script setters all go through these two functions, so
 * any of them can create the engine. iterateUntil lets callers wait for engine callbacks on the
 * thread's default main context.
 */
#include "browser/webengine/web_engine.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <sstream>
#include <vector>

namespace webengine {

namespace {

WebKitWebContext* gContext = nullptr;  // owned
WebKitSettings* gSettings = nullptr;   // owned

// The folder of the library this code is linked into.
std::string libraryFolder() {
  Dl_info info{};
  // The address of this very function finds the loaded library through dladdr, so
  // "/opt/app/lib/libbrowser.so" gives "/opt/app/lib". A failed lookup, or a file name without a
  // slash, gives ".".
  if (!::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) {
    size_t first = part.find_first_not_of(" \t");
    size_t last = part.find_last_not_of(" \t");
    // Each part is trimmed of spaces and tabs and dropped when nothing is left, so " a.com, ,b.com
    // " split on ',' gives "a.com" and "b.com".
    if (first != std::string::npos) parts.push_back(part.substr(first, last - first + 1));
  }
  return parts;
}

std::string proxyURI(const std::string& hostPort, const std::string& credentials) {
  std::string uri = "http://";
  if (!credentials.empty()) {
    char* escaped = g_uri_escape_string(credentials.c_str(), ":", FALSE);
    uri += escaped;
    uri += '@';
    g_free(escaped);
  }
  return uri + hostPort;
}

}  // namespace

WebKitWebContext* engineContext() {
  if (!gContext) {
    gContext = webkit_web_context_new();
    // The extensions folder is set right after the context is made, before any view of it can
    // start a page process.
    std::string folder = libraryFolder() + "/" + kPageExtensionFolder;
    webkit_web_context_set_web_extensions_directory(gContext, folder.c_str());
  }
  return gContext;
}

WebKitSettings* standardPreferences() {
  if (!gSettings) gSettings = webkit_settings_new();
  return gSettings;
}

void setProxy(const std::string& server, const std::string& bypass, const std::string& credentials) {
  WebKitWebContext* context = engineContext();
  if (!context) return;
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  if (server.empty()) {
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                           nullptr);
    return;
  }
  std::vector<std::string> ignored = split(bypass, ',');
  std::vector<const char*> ignoredHosts;
  // The array points into the strings of `ignored`, which outlives the settings call below; the
  // trailing null ends the list the engine reads.
  for (const std::string& host : ignored) ignoredHosts.push_back(host.c_str());
  ignoredHosts.push_back(nullptr);

  // "host:port" serves every scheme; "scheme=host:port;..." names one proxy per scheme.
  std::string defaultProxy;
  std::vector<std::pair<std::string, std::string>> perScheme;
  for (const std::string& item : split(server, ';')) {
    size_t equals = item.find('=');
    if (equals == std::string::npos) {
      defaultProxy = proxyURI(item, credentials);
    } else {
      perScheme.emplace_back(item.substr(0, equals), proxyURI(item.substr(equals + 1), credentials));
    }
  }
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(
      defaultProxy.empty() ? nullptr : defaultProxy.c_str(), ignoredHosts.data());
  for (const auto& [scheme, uri] : perScheme) {
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme.c_str(), uri.c_str());
  }
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

void setCookieStoragePath(const std::string& folder) {
  WebKitWebContext* context = engineContext();
  if (!context || folder.empty()) return;
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::string file = folder + "/" + kCookieFileName;
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void setScriptsEnabled(bool enabled) {
  webkit_settings_set_enable_javascript(standardPreferences(), enabled);
}

void shutDown() {
  g_clear_object(&gSettings);
  g_clear_object(&gContext);
}

void iterateUntil(const bool& done) {
  // Each iteration blocks until some source is ready, and `done` is read again after it, so a
  // callback that sets it ends the wait. Nothing else stops the loop.
  GMainContext* context = g_main_context_get_thread_default();
  while (!done) g_main_context_iteration(context, TRUE);
}

}  // namespace webengine
