// The host data of a Browser and the records that tie native callbacks to script values.
//
// BrowserRecord: one runtime block (NuvMemPtrNewClear), the host data of each Browser instance.
// CallbackRecord: one runtime block (NuvMemPtrNewClear); its two engine values are remembered
// (fxRemember) as soon as they are stored and forgotten just before the block is released, always
// through releaseCallbackRecord.
//
// Work posted to the script thread (notifications, page calls) names a CallbackRecord by its
// serial, never by address: liveCallbackRecord answers null once the record is released, so work
// posted before a Browser's _destruct and run after it is dropped.
#pragma once

#include <cstdint>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"

namespace webengine {
class WebView;
}
struct CallbackRecord;

struct BrowserRecord {
  webengine::WebView* webView;  // one reference; null before the view exists and after teardown
  char* uri;                    // owned runtime block (NUL-terminated UTF-8); null when none
  NuvWindow* window;            // the runtime window hosting the view; not owned
  CallbackRecord* callbacks;    // owned; null before _construct and after _destruct
  NuvExclusion exclusion;       // the view's exclusion area in `window`; 0 when none
};

struct CallbackRecord {
  txSlot function;  // remembered; null in a Browser's own record, else the published function
  txSlot target;    // remembered; the Browser (own record) or the published function's `this`
  txMachine* machine;
  BrowserRecord* browser;  // the Browser that made the record; not owned
  // In a Browser's own record: the notification properties; null in a published function's.
  const char* loadingName;
  const char* loadedName;
  const char* notLoadedName;
  NuvThread thread;  // the script thread of `machine`
  uint64_t serial;   // unique in the process; see liveCallbackRecord
};

// A new record with both values remembered and a fresh serial. Raises ENOMEM.
CallbackRecord* newCallbackRecord(txMachine* the, txSlot function, txSlot target,
                                  BrowserRecord* browser);
// Forgets both values and releases the block. Accepts null.
void releaseCallbackRecord(CallbackRecord* record);
// The record of `serial`, or null once it has been released.
CallbackRecord* liveCallbackRecord(uint64_t serial);

// State shared by every Browser of the process (script thread only).
struct ViewRect {
  int32_t x, y, width, height;
};
extern ViewRect lastViewRect;
extern bool proxyCleared;

// Makes `record` known as a Browser's host data (the constructor does, once it is attached).
void registerBrowserRecord(BrowserRecord* record);
// The BrowserRecord of `object`, or null when it has none (a closed Browser); raises a TypeError
// when its host data is not a Browser's.
BrowserRecord* browserRecordOf(txMachine* the, txSlot object);
// The BrowserRecord of the receiver; raises an Error when the Browser is closed.
BrowserRecord* receiverRecord(txMachine* the);
// Releases the view, the exclusion area, every published function and the Browser's own
// CallbackRecord (the work of _destruct). Keeps `uri`.
void destructBrowser(txMachine* the, BrowserRecord* record);
// Releases `uri` and the record itself (the destructor of `browser`). Accepts null.
void releaseBrowserRecord(void* data);
