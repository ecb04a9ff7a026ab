// Binding tables of the runtime's script globals: one row per host function of an object.
#pragma once

#include <span>

#include "runtime-interface/nuv_engine.h"

struct HostMethod {
  const char* name;
  txCallback callback;
  int length;  // the declared argument count
};

// Defines each method of `methods` on `object`, hidden from enumeration.
inline void defineHostMethods(txMachine* the, txSlot object, std::span<const HostMethod> methods) {
  for (const HostMethod& method : methods) {
    fxPutID(the, object, fxID(the, method.name),
            fxNewHostFunction(the, method.callback, method.length, method.name), kAttrDontEnum,
            kAttrDontEnum);
  }
}
