// Reading and writing atoms through an atom file's script methods, called by name (readData,
// writeData, getOffset, setOffset), so that a file object defining its own gets it called.
#pragma once

#include <cstdint>

#include "database/store/atom.h"
#include "runtime-interface/nuv_engine.h"

// Reads the 8-byte header at the file's position; returns it in host order.
AtomHeader readAtomHeader(txMachine* the, txSlot file);

// Raises EINVAL unless an atom of `size` bytes whose header was just read can be whole: at least
// a header, and its payload within what the file still holds after the position (checked when
// the file's `refnum` names an open file).
void checkAtomSize(txMachine* the, txSlot file, uint32_t size);

void readFileData(txMachine* the, txSlot file, void* address, uint32_t count);
void writeFileData(txMachine* the, txSlot file, const void* address, uint32_t count);
int32_t fileOffset(txMachine* the, txSlot file);
void setFileOffset(txMachine* the, txSlot file, int32_t offset);
