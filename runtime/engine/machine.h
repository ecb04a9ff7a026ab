// The machine: one JavaScriptCore global context with the runtime's state around it.
// Internal to libnuv; extensions see only runtime-interface/.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime/engine/js_string.h"

// Private record of every object made by a host constructor or a host-object entry.
// Invariant: `data` is owned by the object and released with `destructor` when it is collected.
struct HostRecord {
  void* data = nullptr;
  txDestructor destructor = nullptr;
  // True for objects made by fxNewHostObject: their destructor is inherited by instances.
  bool prototype = false;
};

// Private record of a host function or constructor.
struct HostFunctionRecord {
  txCallback callback;
  std::string name;
};

// The host call in progress. Lives on the C++ stack of the engine callback.
struct txFrame {
  txFrame* previous;
  const HostFunctionRecord* function;
  JSObjectRef receiver;
  size_t argc;
  const JSValueRef* argv;
  JSValueRef result;
};

// State that a layer above the engine keeps per machine (see fxMachineState). `release` runs
// before the engine's context goes, so that the state can still forget the values it protects.
class txMachineState {
 public:
  virtual ~txMachineState() = default;
  virtual void release(txMachine* the) = 0;
};

// Hashes names as views, so that looking a name up makes no string of it.
struct txNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct txMachine {
  JSGlobalContextRef context = nullptr;
  JSObjectRef global = nullptr;  // the context's global object, which lives as long as it
  txFrame* frame = nullptr;
  std::vector<JsString> symbols;  // index = txID
  // index = txID: the name as an engine string whose text is the engine's own identifier for it,
  // protected while the machine lives. Property access by this key skips turning the name into an
  // identifier again (a hash of its text and a table lookup per access by JSStringRef).
  std::vector<JSValueRef> keys;
  JSObjectRef objectKeys = nullptr;  // Object.keys as the machine was made, protected
  std::unordered_map<std::string, txID, txNameHash, std::equal_to<>> symbolIndex;
  // fxID's front table, by the address of the name it was given: host code names properties by
  // literals, so the same address comes back with the same text. A hit still compares the text
  // (`name` points at the key in symbolIndex, whose nodes do not move), so that a buffer reused
  // for another name is never taken for the first.
  struct NameSeen {
    const char* address = nullptr;
    const std::string* name = nullptr;
    txID id = 0;
  };
  static constexpr size_t kNamesSeen = 512;
  NameSeen namesSeen[kNamesSeen];
  int hostDepth = 0;  // fxBeginHost nesting; 0 again when the machine is destroyed
  uint64_t calls = 0;  // fxCallCount
  std::vector<std::string> argv;  // Nuv.argv
  std::unordered_map<std::type_index, std::unique_ptr<txMachineState>> states;
};

// The state of type T of `the`, made on first use and released with the machine.
template <typename T>
T& fxMachineState(txMachine* the) {
  std::unique_ptr<txMachineState>& state = the->states[std::type_index(typeid(T))];
  if (!state) state = std::make_unique<T>();
  return static_cast<T&>(*state);
}

// Creates a machine with an empty global context (no runtime globals yet).
std::unique_ptr<txMachine, void (*)(txMachine*)> fxCreateMachine();

// The machine that owns an engine context (any context of its global one).
txMachine* fxMachineOf(JSContextRef context);

// An object value as an object reference, without a call into the engine (which would take its
// lock). The engine's C API passes an object as the same pointer in both forms.
// REQUIRES: the engine said `value` is an object (JSValueIsObject, JSValueIsObjectOfClass).
inline JSObjectRef asObject(JSValueRef value) { return const_cast<JSObjectRef>(value); }

// Rethrows a pending engine exception as txException.
inline void fxCheck(txMachine* the, JSValueRef exception) {
  if (exception) throw txException(the, exception);
}

// Runs `body` and turns every C++ exception into an engine exception in `*exception`: the one
// place where failures cross from native code into a JavaScriptCore callback.
// Engine value of a native failure that is not a script exception (std::exception and others).
JSValueRef fxNativeFailure(txMachine* the, const char* what);

template <typename Body>
bool fxGuard(txMachine* the, JSValueRef* exception, Body&& body) {
  try {
    body();
    return true;
  } catch (const txException& e) {
    *exception = e.value();
  } catch (const std::exception& e) {
    *exception = fxNativeFailure(the, e.what());
  } catch (...) {
    *exception = fxNativeFailure(the, "unknown native failure");
  }
  return false;
}

JSClassRef fxHostInstanceClass();
