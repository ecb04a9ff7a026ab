// XML grammars: not built yet. Serializing and parsing raise a clear error until they are.
#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"

void defineXml(txMachine*) {}

size_t fxSerializeBuffer(txMachine* the, txSlot, char*, size_t) {
  fxThrowMessage(the, "Error", "XML serialization is not available");
}

txSlot fxParseBuffer(txMachine* the, const char*, size_t, const char*, int, int, const txSlot*,
                     int) {
  fxThrowMessage(the, "Error", "XML parsing is not available");
}
