// Reading and writing atoms through an atom file's script methods, called by name (readData,
// writeData, getOffset, setOffset), so that a file object defining its own gets it called; while
// readData is the system's own, reads go to the file layer without the call.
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

// Through the file's readData by name, or straight from its open file while readData is the
// system's own.
void readFileData(txMachine* the, txSlot file, void* address, uint32_t count);
// Reads `count` bytes at the handle's position; raises the platform's error (EIO for a short read).
void readExactly(txMachine* the, int32_t handle, void* address, int32_t count);
void writeFileData(txMachine* the, txSlot file, const void* address, uint32_t count);
int32_t fileOffset(txMachine* the, txSlot file);
void setFileOffset(txMachine* the, txSlot file, int32_t offset);
