// Reading and writing atoms through an atom file's script methods, called by name (readData,
// writeData, getOffset, setOffset), so that a file object defining its own gets it called; while a
// method is the system's own, its work is done on the file without the call into script.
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

// The open file of `file` while its method `name` is the system's own (kept under `own`): a host
// function may then do that method's work on the file itself. 0 when a script replaced the
// method; raises EBADF when the method is the system's own but the file is not open.
int32_t ownFileHandle(txMachine* the, txSlot file, const char* name, const char* own);

// What the file methods readData, writeData and setOffset do on an open file: raise the platform's
// error (EIO for a short transfer, EINVAL for a failed seek).
void readExactly(txMachine* the, int32_t handle, void* address, int32_t count);
void writeExactly(txMachine* the, int32_t handle, const void* address, int32_t count);
void seekExactly(txMachine* the, int32_t handle, int32_t offset);

// What the file method writeAtom does: writes the atom in `buffer` (its size in word 0) through
// writeFileData, its header words converted to big-endian in place and left so.
void writeAtomBuffer(txMachine* the, txSlot file, unsigned char* buffer);

// Through the file's method by name, or on its open file while the method is the system's own.
void readFileData(txMachine* the, txSlot file, void* address, uint32_t count);
void writeFileData(txMachine* the, txSlot file, const void* address, uint32_t count);
int32_t fileOffset(txMachine* the, txSlot file);
void setFileOffset(txMachine* the, txSlot file, int32_t offset);
