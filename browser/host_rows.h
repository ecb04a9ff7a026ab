// The browser extension's host table, in binding order (index = element of "@"), once for both
// libraries of the extension: NuvBrowser.so binds each row to a forwarder, and the web engine
// part (browser_engine.h) supplies the callbacks themselves.
//
//   FUNCTION(index, maker, path, count, callback)   maker: hostFunction or hostConstructor
//   OBJECT(index, path, destructor)
#pragma once

#define NUV_BROWSER_HOST_ROWS(FUNCTION, OBJECT)                                  \
  OBJECT(0, "browser", releaseBrowserRecord)                                     \
  FUNCTION(1, hostFunction, "browser.close", 0, browserClose)                    \
  FUNCTION(2, hostFunction, "browser._construct", 6, browserConstruct)           \
  FUNCTION(3, hostFunction, "browser._destruct", 1, browserDestruct)             \
  FUNCTION(4, hostFunction, "browser.getDocumentHeight", 0, browserGetDocumentHeight) \
  FUNCTION(5, hostFunction, "browser.getDocumentWidth", 0, browserGetDocumentWidth) \
  FUNCTION(6, hostFunction, "browser.setView", 4, browserSetView)                \
  FUNCTION(7, hostFunction, "browser.showView", 1, browserShowView)              \
  FUNCTION(8, hostFunction, "browser.scrollTo", 2, browserScrollTo)              \
  FUNCTION(9, hostFunction, "browser.canNavigate", 1, browserCanNavigate)        \
  FUNCTION(10, hostFunction, "browser.canStop", 0, browserCanStop)               \
  FUNCTION(11, hostFunction, "browser.doNavigate", 1, browserDoNavigate)         \
  FUNCTION(12, hostFunction, "browser.doStop", 0, browserCanStop)                \
  FUNCTION(13, hostFunction, "browser.getURI", 0, browserGetURI)                 \
  FUNCTION(14, hostFunction, "browser.setURI", 1, browserSetURI)                 \
  FUNCTION(15, hostFunction, "browser.addJSFunction", 2, browserAddJSFunction)   \
  FUNCTION(16, hostFunction, "browser.removeJSObject", 1, browserRemoveJSObject) \
  FUNCTION(17, hostFunction, "browser.callJSFunction", 2, browserCallJSFunction) \
  FUNCTION(18, hostConstructor, "Browser", 1, Browser)

inline constexpr int kBrowserHostTableSize = 19;
