// The plug-in's exported entry points and its instance functions. The plug-in draws nothing,
// reads no data and calls nothing in the browser; browsers list it for its MIME type, which they
// read from the version block (version_block.h), not from code.
//
// ELF has no export ordinals; the four entry points are exported by name only (exports.map).

#include <cstddef>
#include <memory>
#include <new>

#include "detect-plugin/detect_instance.h"
#include "detect-plugin/np_types.h"

#define NP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Interface version the plug-in implements: major 0, minor 16.
constexpr std::uint16_t kPluginInterfaceVersion = 16;

// The smallest browser table accepted, in bytes, as its own size field states it. The plug-in
// calls no browser function; this refuses only browsers older than the interface it was written
// for.
constexpr std::uint16_t kMinimumBrowserTableSize = 172;

// Bytes of the plug-in table up to and including its last slot the plug-in fills.
constexpr std::size_t kFilledPluginTableSize =
    offsetof(PluginFunctionTable, setvalue) + sizeof(PluginFunctionTable::setvalue);

// Ownership: from new to destroy the browser's pdata holds the only pointer to the instance
// object, which these functions own.
DetectInstance* objectOf(NPP instance) {
  return instance != nullptr ? static_cast<DetectInstance*>(instance->pdata) : nullptr;
}

// Runs `operation` on the instance object, answering kNPErrInvalidInstance without an instance
// and kNPErrGeneric without an instance object.
template <typename Operation>
NPError withObject(NPP instance, Operation operation) {
  if (instance == nullptr) return kNPErrInvalidInstance;
  DetectInstance* object = objectOf(instance);
  if (object == nullptr) return kNPErrGeneric;
  return operation(*object);
}

NPError instanceNew(NPMIMEType, NPP instance, std::uint16_t, std::int16_t, char*[], char*[],
                    NPSavedData*) {
  if (instance == nullptr) return kNPErrInvalidInstance;
  auto* object = new (std::nothrow) DetectInstance(instance);
  if (object == nullptr) return kNPErrOutOfMemory;
  instance->pdata = object;
  return kNPErrNone;
}

// Clears pdata as well, so that a call the browser makes after destroy finds no object instead
// of a freed one.
NPError instanceDestroy(NPP instance, NPSavedData**) {
  if (instance == nullptr) return kNPErrInvalidInstance;
  const std::unique_ptr<DetectInstance> object(objectOf(instance));
  instance->pdata = nullptr;
  if (object) object->detachWindow();
  return kNPErrNone;
}

// The first window record that carries a native window attaches the object; every later record
// leaves the object as it is.
NPError instanceSetWindow(NPP instance, NPWindow* window) {
  return withObject(instance, [&](DetectInstance& object) {
    if (window == nullptr) return kNPErrGeneric;
    if (!object.isAttached() && window->window != nullptr && !object.attachWindow(window)) {
      // attachWindow refuses only records without a handle, excluded above; a refusal all the
      // same ends the instance.
      delete &object;
      instance->pdata = nullptr;
      return kNPErrModuleLoadFailed;
    }
    return object.setwindow(window);
  });
}

NPError instanceNewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                          std::uint16_t* streamType) {
  return withObject(instance, [&](DetectInstance& object) {
    return object.newstream(type, stream, seekable, streamType);
  });
}

NPError instanceDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  return withObject(instance,
                    [&](DetectInstance& object) { return object.destroystream(stream, reason); });
}

void instanceAsFile(NPP instance, NPStream* stream, const char* fileName) {
  if (DetectInstance* object = objectOf(instance)) object->asfile(stream, fileName);
}

std::int32_t instanceWriteReady(NPP instance, NPStream* stream) {
  DetectInstance* object = objectOf(instance);
  return object != nullptr ? object->writeready(stream) : kAcceptAnyLength;
}

std::int32_t instanceWrite(NPP instance, NPStream* stream, std::int32_t offset, std::int32_t length,
                           void* buffer) {
  DetectInstance* object = objectOf(instance);
  return object != nullptr ? object->write(stream, offset, length, buffer) : length;
}

void instancePrint(NPP instance, NPPrint* printInfo) {
  if (DetectInstance* object = objectOf(instance)) object->print(printInfo);
}

std::int16_t instanceEvent(NPP instance, void* event) {
  DetectInstance* object = objectOf(instance);
  return object != nullptr ? object->event(event) : 0;
}

void instanceUrlNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
  if (DetectInstance* object = objectOf(instance)) object->urlnotify(url, reason, notifyData);
}

NPError instanceGetValue(NPP instance, NPPVariable variable, void* value) {
  return withObject(instance,
                    [&](DetectInstance& object) { return object.getvalue(variable, value); });
}

NPError instanceSetValue(NPP instance, NPNVariable variable, void* value) {
  return withObject(instance,
                    [&](DetectInstance& object) { return object.setvalue(variable, value); });
}

}  // namespace

// Fills the browser's plug-in table; its size field and Java class slot are left as they are.
// A table whose size field says it cannot hold every slot is refused untouched.
NP_EXPORT NPError NP_GetEntryPoints(PluginFunctionTable* table) {
  if (table == nullptr || table->size < kFilledPluginTableSize) {
    return kNPErrInvalidFunctionTable;
  }
  table->version = kPluginInterfaceVersion;
  table->newInstance = instanceNew;
  table->destroy = instanceDestroy;
  table->setwindow = instanceSetWindow;
  table->newstream = instanceNewStream;
  table->destroystream = instanceDestroyStream;
  table->asfile = instanceAsFile;
  table->writeready = instanceWriteReady;
  table->write = instanceWrite;
  table->print = instancePrint;
  table->event = instanceEvent;
  table->urlnotify = instanceUrlNotify;
  table->getvalue = instanceGetValue;
  table->setvalue = instanceSetValue;
  return kNPErrNone;
}

// Checks the browser's table: the version first, then the size.
NP_EXPORT NPError NP_Initialize(BrowserFunctionTable* browser) {
  if (browser == nullptr) return kNPErrInvalidFunctionTable;
  if (majorVersion(browser->version) > 0) return kNPErrIncompatibleVersion;
  if (browser->size < kMinimumBrowserTableSize) return kNPErrInvalidFunctionTable;
  return kNPErrNone;
}

NP_EXPORT NPError NP_Shutdown() { return kNPErrNone; }

// The MIME type is declared in the version block only.
NP_EXPORT const char* NP_GetMIMEDescription() { return ""; }
