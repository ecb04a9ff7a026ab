// The two delegates a view calls back: load events and the context menu. Both are reference
// counted; a view holds one reference to each delegate it was given, from set…Delegate until the
// delegate is replaced or the view goes away.
//
// The engine calls them on the thread that runs the view (the script thread), from inside its own
// event handling: a delegate must not run script code there, only record or post.
//
// The engine reports loads of the view's main frame; subframes load without events here. A view
// runs the page-script bridge through its own channel (page_channel.h), so the window-object
// events of a frame are not delegate operations.
#pragma once

#include <string>

#include "browser/webengine/ref_counted.h"
#include "browser/webengine/web_error.h"

namespace webengine {

class WebView;
class ContextMenu;

// Every operation has a default that does nothing, so a delegate implements what it reacts to.
class FrameLoadDelegate : public RefCounted {
 public:
  // A load begins (the request is sent).
  virtual void didStartProvisionalLoad(WebView&) {}
  // The server redirected the provisional load.
  virtual void didReceiveServerRedirectForProvisionalLoad(WebView&) {}
  // The load failed before anything of the new document was shown.
  virtual void didFailProvisionalLoad(WebView&, const WebError&) {}
  // The new document is committed; `mainDocumentURL` is its URL after every redirect.
  virtual void didCommitLoad(WebView&, const std::string& /*mainDocumentURL*/) {}
  virtual void didReceiveTitle(WebView&) {}
  virtual void didReceiveIcon(WebView&) {}
  // The load is complete. Not called for a load that failed.
  virtual void didFinishLoad(WebView&) {}
  // The load failed after its document was committed.
  virtual void didFailLoad(WebView&, const WebError&) {}
};

class UIDelegate : public RefCounted {
 public:
  // The engine is about to show `menu` (its default items for the element) and shows what is
  // left in it afterwards.
  virtual void contextMenuItemsForElement(WebView&, ContextMenu&) {}
};

}  // namespace webengine
