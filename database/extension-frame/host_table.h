// The host table: every host function of the database extension, in binding order. The script
// program reads element i of the global "@" and stores it where the binding says; an entry's index
// is therefore part of the contract between native code and the program.
#pragma once

#include <cstdint>

#include "runtime-interface/nuv_engine.h"

enum HostKind : int16_t {
  kHostFunction = 0,     // callback is a txCallback
  kHostConstructor = 1,  // callback is a txCallback run on the new instance
  kHostObject = 2,       // callback is the txDestructor of the host data of its inheritors
  kHostNotBuilt = -1,    // any other kind: the build skips it and element i stays empty
};

struct HostEntry {
  HostKind kind;
  int16_t count;  // declared argument count, the function's `length`
  void* callback;
  const char* name;  // the script name, used in error messages
};

// The destructor shared by the host objects whose host data is one plain block (atoms, pages,
// sorting arrays, result lists): releases the block if there is one.
void releaseHostData(void* data);

constexpr int kHostTableSize = 110;
extern const HostEntry kHostTable[kHostTableSize];

// Creates the global "@" (hidden, attribute 8) holding element i for every built entry i of
// `table`; entries of other kinds are skipped.
void buildHostContainer(txMachine* the, const HostEntry* table, int count);
