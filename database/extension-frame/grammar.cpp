// The grammar record of the database extension, exported as `nuvGrammar`.
#include "database/extension-frame/host_table.h"
#include "runtime-interface/nuv_extension.h"

// Program and symbol bytes with their sizes, defined in another translation unit and passed on
// through the grammar record without being read here.
extern const char StrandelProgram[];
extern const long StrandelProgramSize;
extern const unsigned char StrandelSymbols[];
extern const long StrandelSymbolsSize;

namespace {

// The record's build callback: it fills "@" from this extension's host table.
void buildStrandel(txMachine* the) { buildHostContainer(the, kHostTable, kHostTableSize); }

const NuvGrammar kGrammar = {buildStrandel,      StrandelSymbols, StrandelSymbolsSize,
                             StrandelProgram,    StrandelProgramSize, "Strandel"};

}  // namespace

extern "C" {
// C linkage keeps the exported name unmangled; it points at a record in static storage, so the
// address stays valid for the program's life.
NUV_EXPORT const NuvGrammar* nuvGrammar = &kGrammar;
}
