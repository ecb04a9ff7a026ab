// The record through which the runtime finds an extension's script layer and host functions.
// An extension is a shared library exporting the data symbol `nuvGrammar`: the address of one
// NuvGrammar record.
#pragma once

#include <cstdint>

struct txMachine;

// Six pointer-sized fields, in this order.
struct NuvGrammar {
  void (*build)(txMachine* the);  // creates the host functions in the global "@"
  const uint8_t* symbols;         // symbol block: 16-bit big-endian count, then NUL-terminated names
  intptr_t symbolsSize;           // bytes of the symbol block
  const char* code;               // the script program, UTF-8 source text
  intptr_t codeSize;              // bytes of the program
  const char* name;               // NUL-terminated grammar name, the library's file name stem
};
static_assert(sizeof(NuvGrammar) == 6 * sizeof(void*));

// Marks a definition the library exports; use inside extern "C" { }.
#define NUV_EXPORT __attribute__((visibility("default")))
