/*
 * Installs each script global on the machine; Nuvin comes last because its program uses the
 * others.
 */
#include "runtime/globals/globals.h"

#include "runtime/globals/trace.h"

void defineRuntimeGlobals(txMachine* the, const std::vector<std::string>& argv) {
  defineTrace(the);
  defineChunk(the);
  defineFileSystem(the);
  defineNuv(the, argv);
  defineXml(the);
  defineNuvin(the);
}
