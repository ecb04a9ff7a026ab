/*
 * Turns a host table into a hidden global array "@": each function, constructor or host object row
 * is created and stored under both its index and its path, so a program can reach it either way.
 */
#include <string>

#include "database/extension-frame/host_table.h"
#include "runtime-interface/nuv_runtime.h"

void releaseHostData(void* data) { NuvMemPtrDispose(data); }

void buildHostContainer(txMachine* the, const HostTableRow* table, int count) {
  txSlot container = fxNewArray(the);
  fxPutID(the, fxGlobal(the), fxID(the, "@"), container, kAttrDontEnum, kAttrDontEnum);
  for (int i = 0; i < count; ++i) {
    const HostTableRow& row = table[i];
    txSlot value;
    switch (row.kind) {
      case kHostFunction:
        value = fxNewHostFunction(the, row.function, row.count, row.name());
        break;
      case kHostConstructor:
        value = fxNewHostConstructor(the, row.function, row.count, row.name());
        break;
      case kHostObject:
        value = fxNewHostObject(the, row.destructor);
        break;
      default:
        // Any other kind, such as kHostNotBuilt, stores nothing: its index stays a hole and its
        // path is absent, while the rows after it are still built.
        continue;
    }
    fxPutID(the, container, fxID(the, std::to_string(i).c_str()), value, kAttrDontEnum,
            kAttrDontEnum);
    fxPutID(the, container, fxID(the, row.path), value, kAttrDontEnum, kAttrDontEnum);
  }
}
