// Nuvin, the skin framework: its program (the scripts of nuvin/, joined at build time) runs in
// every machine once the other globals it uses (Nuv, FileSystem, Chunk, XML, trace) are there.
#include <string_view>

#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"

extern const char NuvinProgram[];
extern const long NuvinProgramSize;

void defineNuvin(txMachine* the) {
  fxEvaluate(the, std::string_view(NuvinProgram, static_cast<size_t>(NuvinProgramSize)), "nuv:nuvin");
}
