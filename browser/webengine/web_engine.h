// The web engine of the process: one engine context shared by every view, with its standard
// preferences (one settings object every view uses), its proxy and its cookie storage. Created at
// the first use, released by shutDown. Every function runs on the script thread.
//
// The engine runs pages in processes of its own; into each it loads the page extension of this
// library (page_extension.cpp), found in the folder kPageExtensionFolder beside the library.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace webengine {

inline constexpr char kPageExtensionFolder[] = "NuvBrowser-page";

// Null when the engine cannot be started.
WebKitWebContext* engineContext();
// The settings object every view is given.
WebKitSettings* standardPreferences();

// The proxy of every view of the process. `server` is "host:port", or per scheme
// "http=host:port;https=host:port"; `bypass` lists hosts reached directly, separated by commas;
// `credentials` is "user:password", "user:" or empty. An empty `server` means no proxy at all.
void setProxy(const std::string& server, const std::string& bypass, const std::string& credentials);
// Cookies of every view are kept in `folder` (created when missing), in the file
// kCookieFileName there.
inline constexpr char kCookieFileName[] = "cookies.sqlite";
void setCookieStoragePath(const std::string& folder);
// The one boolean preference the browser switches: scripts in pages (the page-script bridge needs
// them).
void setScriptsEnabled(bool enabled);

// Releases the engine context and the preferences. Views still alive keep what they reference.
void shutDown();

// Runs the thread's main context until `done` becomes true. Posted callbacks, engine events and
// page calls are handled meanwhile.
void iterateUntil(const bool& done);

}  // namespace webengine
