// Nuv.Window: runtime windows for scripts.
//
//   new Nuv.Window([options])   a hidden window; options (all optional):
//       title       text of the title bar ("")
//       width       content width in pixels, an integer from 1 to 8192 (640)
//       height      content height, likewise (480)
//       resizable   whether the user may resize it (true)
//       background  0xRRGGBB of the skin where nothing was painted (Color.white)
//   window.title                  the title; assigning sets it
//   window.x, window.y            position last reported by the window system
//   window.width, window.height   content size last reported by the window system
//   window.visible, window.closed
//   window.show(), window.hide()
//   window.close()                destroys the window and its views; closing twice does nothing
//   window.setSize(width, height) asks for a new content size (same limits as above)
//   window.move(x, y)             asks for a new position
//   window.paintRectangle(x, y, width, height, color)
//                                 paints the skin (clipped to the window, never over an
//                                 exclusion area) and has the window redraw it
//   window.snapshot(path)         writes what a shown window shows now to a PNG file
//   window.onMoved(x, y), window.onSized(width, height)
//                                 called (when set) after the window system moved or resized
//                                 the window; `this` is the window
//   window.onClose()              called (when set) when the user asks to close the window;
//                                 returning false keeps it open
//
// Every operation but close() raises an Error on a closed window. The host data of a window
// object is NuvWindowHostData (runtime-interface/nuv_runtime.h).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "runtime/globals/host_methods.h"
#include "runtime/main/application.h"
#include "runtime/window/window.h"
#include "runtime/window/window_object.h"

namespace {

constexpr int kHidden = kAttrDontEnum;

NuvWindowHostData* hostDataOf(txMachine* the, txSlot object) {
  void* hostData = fxIsObject(the, object) ? fxGetHostData(the, object) : nullptr;
  if (!nuvWindowIsHostData(hostData)) {
    fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": not a window");
  }
  return static_cast<NuvWindowHostData*>(hostData);
}

// The receiver's open window.
NuvWindow* openWindow(txMachine* the) {
  NuvWindow* window = hostDataOf(the, fxThis(the))->window;
  if (!window) {
    fxThrowMessage(the, "Error", std::string(fxHostName(the)) + ": the window is closed");
  }
  return window;
}

// An integer argument within [min, max]: a finite number, truncated.
int32_t integerIn(txMachine* the, txSlot value, const char* what, double min, double max) {
  if (fxTypeOf(the, value) != kTypeInteger && fxTypeOf(the, value) != kTypeNumber) {
    fxThrowMessage(the, "TypeError", std::string(fxHostName(the)) + ": " + what + " must be a number");
  }
  const double number = std::trunc(fxToNumber(the, value));
  if (!(number >= min && number <= max)) {
    char range[96];
    std::snprintf(range, sizeof range, " must be from %.0f to %.0f", min, max);
    fxThrowMessage(the, "RangeError", std::string(fxHostName(the)) + ": " + what + range);
  }
  return static_cast<int32_t>(number);
}

int32_t sizeIn(txMachine* the, txSlot value, const char* what) {
  return integerIn(the, value, what, kNuvWindowMinSize, kNuvWindowMaxSize);
}

int32_t coordinateIn(txMachine* the, txSlot value, const char* what) {
  return integerIn(the, value, what, INT32_MIN, INT32_MAX);
}

uint32_t colorIn(txMachine* the, txSlot value) {
  return static_cast<uint32_t>(integerIn(the, value, "color (0xRRGGBB)", 0, 0xFFFFFF));
}

txSlot argumentOrUndefined(txMachine* the, int i) {
  return fxArgc(the) > i ? fxArg(the, i) : fxUndefined(the);
}

NuvWindowOptions optionsOf(txMachine* the, txSlot options) {
  NuvWindowOptions result;
  if (fxIsUndefined(the, options)) return result;
  if (!fxIsObject(the, options)) {
    fxThrowMessage(the, "TypeError", "Nuv.Window: the options must be an object");
  }
  auto option = [&](const char* name, auto&& read) {
    txSlot value = fxGetID(the, options, fxID(the, name));
    if (!fxIsUndefined(the, value)) read(value);
  };
  option("title", [&](txSlot v) { result.title = fxToString(the, v); });
  option("width", [&](txSlot v) { result.width = sizeIn(the, v, "width"); });
  option("height", [&](txSlot v) { result.height = sizeIn(the, v, "height"); });
  option("resizable", [&](txSlot v) { result.resizable = fxToBoolean(the, v); });
  option("background", [&](txSlot v) { result.background = colorIn(the, v); });
  return result;
}

void windowConstructor(txMachine* the) {
  txSlot self = fxThis(the);
  if (!fxIsHostObject(the, self) || fxGetHostData(the, self)) {
    fxThrowMessage(the, "TypeError", "Nuv.Window: use new Nuv.Window(options)");
  }
  const NuvWindowOptions options = optionsOf(the, argumentOrUndefined(the, 0));
  if (!nuvWindowSystemReady()) {
    fxThrowMessage(the, "Error", "Nuv.Window: no display to open a window on (is DISPLAY set?)");
  }
  NuvWindowHostData* hostData = nuvWindowNewHostData();
  if (!hostData) fxError(the, ENOMEM);
  fxSetHostData(the, self, hostData);  // the object owns the block from here on
  nuvWindowOpen(the, self, hostData, options);
}

void windowShow(txMachine* the) { nuvWindowShow(openWindow(the), true); }
void windowHide(txMachine* the) { nuvWindowShow(openWindow(the), false); }

void windowClose(txMachine* the) {
  if (NuvWindow* window = hostDataOf(the, fxThis(the))->window) nuvWindowClose(window);
}

void windowGetTitle(txMachine* the) {
  fxResult(the, fxString(the, nuvWindowTitle(openWindow(the))));
}

void windowSetTitle(txMachine* the) {
  NuvWindow* window = openWindow(the);
  nuvWindowSetTitle(window, fxToString(the, argumentOrUndefined(the, 0)));
}

void windowGetX(txMachine* the) { fxResult(the, fxInteger(the, openWindow(the)->x)); }
void windowGetY(txMachine* the) { fxResult(the, fxInteger(the, openWindow(the)->y)); }
void windowGetWidth(txMachine* the) { fxResult(the, fxInteger(the, openWindow(the)->width)); }
void windowGetHeight(txMachine* the) { fxResult(the, fxInteger(the, openWindow(the)->height)); }
void windowGetVisible(txMachine* the) { fxResult(the, fxBoolean(the, openWindow(the)->shown)); }

void windowGetClosed(txMachine* the) {
  fxResult(the, fxBoolean(the, hostDataOf(the, fxThis(the))->window == nullptr));
}

void windowSetSize(txMachine* the) {
  NuvWindow* window = openWindow(the);
  const int32_t width = sizeIn(the, argumentOrUndefined(the, 0), "width");
  const int32_t height = sizeIn(the, argumentOrUndefined(the, 1), "height");
  nuvWindowResize(window, width, height);
}

void windowMove(txMachine* the) {
  NuvWindow* window = openWindow(the);
  nuvWindowMove(window, coordinateIn(the, argumentOrUndefined(the, 0), "x"),
                coordinateIn(the, argumentOrUndefined(the, 1), "y"));
}

void windowPaintRectangle(txMachine* the) {
  NuvWindow* window = openWindow(the);
  NuvRect bounds;
  bounds.x = coordinateIn(the, argumentOrUndefined(the, 0), "x");
  bounds.y = coordinateIn(the, argumentOrUndefined(the, 1), "y");
  bounds.width = integerIn(the, argumentOrUndefined(the, 2), "width", 0, INT32_MAX);
  bounds.height = integerIn(the, argumentOrUndefined(the, 3), "height", 0, INT32_MAX);
  nuvWindowPaintRectangle(window, bounds, colorIn(the, argumentOrUndefined(the, 4)));
}

void windowSnapshot(txMachine* the) {
  NuvWindow* window = openWindow(the);
  txSlot path = argumentOrUndefined(the, 0);
  if (fxTypeOf(the, path) != kTypeString || fxToString(the, path).empty()) {
    fxThrowMessage(the, "TypeError", "snapshot: the path must be a non-empty string");
  }
  if (!window->shown) fxThrowMessage(the, "Error", "snapshot: the window is hidden");
  NuvECMAScriptThrowIf(the, nuvWindowSnapshot(window, fxToString(the, path)));
}

constexpr HostMethod kMethods[] = {
    {"show", windowShow, 0},
    {"hide", windowHide, 0},
    {"close", windowClose, 0},
    {"setSize", windowSetSize, 2},
    {"move", windowMove, 2},
    {"paintRectangle", windowPaintRectangle, 5},
    {"snapshot", windowSnapshot, 1},
};

struct Accessor {
  const char* name;
  txCallback getter;
  txCallback setter;  // null: read-only
};

constexpr Accessor kAccessors[] = {
    {"title", windowGetTitle, windowSetTitle},
    {"x", windowGetX, nullptr},
    {"y", windowGetY, nullptr},
    {"width", windowGetWidth, nullptr},
    {"height", windowGetHeight, nullptr},
    {"visible", windowGetVisible, nullptr},
    {"closed", windowGetClosed, nullptr},
};

constexpr const char* kNotifications[] = {"onMoved", "onSized", "onClose"};

void defineAccessor(txMachine* the, txSlot object, const Accessor& accessor) {
  txSlot descriptor = fxNewObject(the);
  fxSetID(the, descriptor, fxID(the, "get"),
          fxNewHostFunction(the, accessor.getter, 0, accessor.name));
  if (accessor.setter) {
    fxSetID(the, descriptor, fxID(the, "set"),
            fxNewHostFunction(the, accessor.setter, 1, accessor.name));
  }
  fxSetID(the, descriptor, fxID(the, "configurable"), fxBoolean(the, true));
  txSlot objectConstructor = fxGetID(the, fxGlobal(the), fxID(the, "Object"));
  fxCallID(the, objectConstructor, fxID(the, "defineProperty"),
           {object, fxString(the, accessor.name), descriptor});
}

// Calls the window's notification `name` when it is a function. An exception it throws is
// reported as any uncaught exception of a loop callback.
txSlot notify(NuvWindow* window, const char* name, std::initializer_list<txSlot> args) {
  txMachine* the = window->machine;
  fxBeginHost(the);
  txSlot result = nullptr;
  try {
    txSlot object = window->object;
    txSlot function = fxGetID(the, object, fxID(the, name));
    if (fxTypeOf(the, function) == kTypeFunction) result = fxCall(the, function, object, args);
  } catch (const txException& e) {
    reportUncaughtException(the, e.value());
  } catch (const std::exception& e) {
    // Nothing may cross the window system's C frames.
    std::fprintf(stderr, "nuv: %s failed: %s\n", name, e.what());
  }
  fxEndHost(the);
  return result;
}

}  // namespace

void defineWindow(txMachine* the, txSlot nuv) {
  txSlot prototype = fxNewHostObject(the, nuvWindowDisposeHostData);
  txSlot constructor = fxNewHostConstructor(the, windowConstructor, 1, "Window");
  fxPutID(the, constructor, fxID(the, "prototype"), prototype, kHidden, kHidden);
  fxPutID(the, prototype, fxID(the, "constructor"), constructor, kHidden, kHidden);
  defineHostMethods(the, prototype, kMethods);
  for (const Accessor& accessor : kAccessors) defineAccessor(the, prototype, accessor);
  for (const char* name : kNotifications) fxSetID(the, prototype, fxID(the, name), fxNull(the));
  fxPutID(the, constructor, fxID(the, "maxSize"), fxInteger(the, kNuvWindowMaxSize),
          kAttrReadOnly | kAttrDontDelete, kAttrReadOnly | kAttrDontDelete);
  fxPutID(the, nuv, fxID(the, "Window"), constructor, kHidden, kHidden);
}

void nuvWindowNotifyMoved(NuvWindow* window) {
  txMachine* the = window->machine;
  notify(window, "onMoved", {fxInteger(the, window->x), fxInteger(the, window->y)});
}

void nuvWindowNotifySized(NuvWindow* window) {
  txMachine* the = window->machine;
  notify(window, "onSized", {fxInteger(the, window->width), fxInteger(the, window->height)});
}

bool nuvWindowNotifyCloseRequest(NuvWindow* window) {
  txMachine* the = window->machine;
  txSlot answer = notify(window, "onClose", {});
  return !answer || !fxStrictEquals(the, answer, fxBoolean(the, false));
}
