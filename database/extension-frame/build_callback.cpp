#include <string>

#include "database/extension-frame/host_table.h"
#include "runtime-interface/nuv_runtime.h"

void releaseHostData(void* data) { NuvMemPtrDispose(data); }

void buildHostContainer(txMachine* the, const HostEntry* table, int count) {
  txSlot container = fxNewArray(the);
  fxPutID(the, fxGlobal(the), fxID(the, "@"), container, kAttrDontEnum, kAttrDontEnum);
  for (int i = 0; i < count; ++i) {
    const HostEntry& entry = table[i];
    txSlot value;
    switch (entry.kind) {
      case kHostFunction:
        value = fxNewHostFunction(the, reinterpret_cast<txCallback>(entry.callback), entry.count,
                                  entry.name);
        break;
      case kHostConstructor:
        value = fxNewHostConstructor(the, reinterpret_cast<txCallback>(entry.callback),
                                     entry.count, entry.name);
        break;
      case kHostObject:
        value = fxNewHostObject(the, reinterpret_cast<txDestructor>(entry.callback));
        break;
      default:
        continue;
    }
    fxPutID(the, container, fxID(the, std::to_string(i).c_str()), value, kAttrDontEnum,
            kAttrDontEnum);
  }
}
