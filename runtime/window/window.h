// Runtime windows (NuvWindow of runtime-interface/nuv_runtime.h): a GTK top-level window whose
// content is a GtkFixed. The runtime paints the skin into a retained image (`skin`, the size of
// the content) and draws it as the container's background, leaving out every exclusion area;
// native views are children of the container and draw over it.
//
// Ownership: a NuvWindow owns its GTK widgets, its skin image and its exclusion areas. It is made
// for one script object (window_object.cpp), whose host data names it, and lives until it is
// closed: by script, by the user through the window manager, or when its machine ends. While
// open, the runtime keeps the script object alive (fxRemember), so a window a script forgot is
// never destroyed under the user's eyes.
//
// Threads: all of this runs on the script thread, which also runs GTK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef union _GdkEvent GdkEvent;

// Sizes a window may have, in pixels of its content (each side). The skin image takes 4 bytes a
// pixel: 256 MB at the largest.
constexpr int32_t kNuvWindowMinSize = 1;
constexpr int32_t kNuvWindowMaxSize = 8192;

struct NuvWindowOptions {
  std::string title;
  int32_t width = 640;
  int32_t height = 480;
  bool resizable = true;
  uint32_t background = 0xFFFFFF;  // 0xRRGGBB of the skin where nothing was painted
};

struct NuvWindow {
  txMachine* machine = nullptr;
  txSlot object = nullptr;                 // the script object, remembered while open
  NuvWindowHostData* hostData = nullptr;   // the object's host data; not owned
  GtkWidget* window = nullptr;             // the GtkWindow
  GtkWidget* container = nullptr;          // the GtkFixed inside it
  cairo_surface_t* skin = nullptr;         // RGB24, skinWidth × skinHeight
  int32_t skinWidth = 0;
  int32_t skinHeight = 0;
  uint32_t background = 0xFFFFFF;
  struct Exclusion {
    NuvExclusion handle;
    NuvRect bounds;
  };
  std::vector<Exclusion> exclusions;
  // Position of the toplevel and size of the content last reported by the window system.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool shown = false;
  unsigned sizedSource = 0;  // the pending size notification's source on the default context
};

// Host data of window objects. A window object's block comes from nuvWindowNewHostData (null
// when out of memory) and is released by nuvWindowDisposeHostData, the destructor of the window
// prototype, which also destroys a window still open then. nuvWindowIsHostData tells whether
// a block is one of them: only those may be read as NuvWindowHostData.
NuvWindowHostData* nuvWindowNewHostData();
bool nuvWindowIsHostData(const void* hostData);
void nuvWindowDisposeHostData(void* block);

// Opens the display on first use. Returns false (nothing shown) when there is none.
bool nuvWindowSystemReady();

// Makes a window (hidden) for the script object `object` whose host data is `hostData`.
// REQUIRES: nuvWindowSystemReady(); sizes within the limits above.
NuvWindow* nuvWindowOpen(txMachine* the, txSlot object, NuvWindowHostData* hostData,
                         const NuvWindowOptions& options);
// Destroys the window and its views, forgets the script object, clears hostData->window and
// releases the NuvWindow. Does not call into scripts.
void nuvWindowClose(NuvWindow* window);
// Closes every window of `the` (before the machine ends).
void nuvWindowCloseAll(txMachine* the);
// Whether `window` is open (a NuvWindow not yet closed).
bool nuvWindowIsOpen(const NuvWindow* window);
// The number of windows shown on screen: while there are any, the application keeps running.
int nuvWindowShownCount();

void nuvWindowShow(NuvWindow* window, bool show);
std::string nuvWindowTitle(NuvWindow* window);
void nuvWindowSetTitle(NuvWindow* window, const std::string& title);
void nuvWindowResize(NuvWindow* window, int32_t width, int32_t height);
void nuvWindowMove(NuvWindow* window, int32_t x, int32_t y);
// Paints a rectangle of the skin (clipped to it) and has GTK redraw it.
void nuvWindowPaintRectangle(NuvWindow* window, NuvRect bounds, uint32_t color);
// Writes what the window shows now (skin, exclusion areas and views) to a PNG file, replacing
// the file only once the image is complete. Returns 0 or an errno value.
NuvErr nuvWindowSnapshot(NuvWindow* window, const std::string& path);

// Notifications from the window system, handled by the script binding (window_object.cpp).
// They run from the main loop, never inside a call into GTK made by a script.
void nuvWindowNotifyMoved(NuvWindow* window);
void nuvWindowNotifySized(NuvWindow* window);
// The user asked to close the window; returns whether it may close.
bool nuvWindowNotifyCloseRequest(NuvWindow* window);
