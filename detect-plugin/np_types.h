// The browser plug-in interface as this plug-in uses it: the browser's instance record, the two
// function tables, the window record and the error codes. Declared here from the interface's
// contract; records the plug-in never reads (streams, saved data, print records, events) stay
// opaque.
#pragma once

#include <cstddef>
#include <cstdint>

using NPError = std::int16_t;
using NPBool = unsigned char;
using NPReason = std::int16_t;
using NPMIMEType = char*;
// Variables of getvalue and setvalue. The plug-in answers none of them.
using NPPVariable = int;
using NPNVariable = int;

inline constexpr NPError kNPErrNone = 0;
inline constexpr NPError kNPErrGeneric = 1;
inline constexpr NPError kNPErrInvalidInstance = 2;
inline constexpr NPError kNPErrInvalidFunctionTable = 3;
inline constexpr NPError kNPErrModuleLoadFailed = 4;
inline constexpr NPError kNPErrOutOfMemory = 5;
inline constexpr NPError kNPErrIncompatibleVersion = 8;

struct NPStream;
struct NPSavedData;
struct NPPrint;

// One plug-in instance as the browser knows it. `pdata` belongs to the plug-in, `ndata` to the
// browser.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

struct NPRect {
  std::uint16_t top;
  std::uint16_t left;
  std::uint16_t bottom;
  std::uint16_t right;
};

// Where an instance draws. `window` is the native window handle, null when the browser has none
// for the instance yet.
struct NPWindow {
  void* window;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t width;
  std::uint32_t height;
  NPRect clipRect;
  std::int32_t type;
};

// A 16-bit interface version: major in the high byte, minor in the low byte.
inline constexpr std::uint16_t majorVersion(std::uint16_t version) { return version >> 8; }

using NewFunction = NPError (*)(NPMIMEType type, NPP instance, std::uint16_t mode,
                                std::int16_t argc, char* argn[], char* argv[], NPSavedData* saved);
using DestroyFunction = NPError (*)(NPP instance, NPSavedData** save);
using SetWindowFunction = NPError (*)(NPP instance, NPWindow* window);
using NewStreamFunction = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream,
                                      NPBool seekable, std::uint16_t* streamType);
using DestroyStreamFunction = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using AsFileFunction = void (*)(NPP instance, NPStream* stream, const char* fileName);
using WriteReadyFunction = std::int32_t (*)(NPP instance, NPStream* stream);
using WriteFunction = std::int32_t (*)(NPP instance, NPStream* stream, std::int32_t offset,
                                       std::int32_t length, void* buffer);
using PrintFunction = void (*)(NPP instance, NPPrint* printInfo);
using EventFunction = std::int16_t (*)(NPP instance, void* event);
using UrlNotifyFunction = void (*)(NPP instance, const char* url, NPReason reason,
                                   void* notifyData);
using GetValueFunction = NPError (*)(NPP instance, NPPVariable variable, void* value);
using SetValueFunction = NPError (*)(NPP instance, NPNVariable variable, void* value);

// The plug-in's table, allocated by the browser with `size` set to its own size in bytes.
struct PluginFunctionTable {
  std::uint16_t size;
  std::uint16_t version;
  NewFunction newInstance;
  DestroyFunction destroy;
  SetWindowFunction setwindow;
  NewStreamFunction newstream;
  DestroyStreamFunction destroystream;
  AsFileFunction asfile;
  WriteReadyFunction writeready;
  WriteFunction write;
  PrintFunction print;
  EventFunction event;
  UrlNotifyFunction urlnotify;
  void* javaClass;
  GetValueFunction getvalue;
  SetValueFunction setvalue;
};

// The browser's table begins with its size in bytes and its interface version; the browser's
// functions follow, of which the plug-in calls none.
struct BrowserFunctionTable {
  std::uint16_t size;
  std::uint16_t version;
};
