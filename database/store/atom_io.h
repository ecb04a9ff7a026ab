// Reading and writing atoms through an atom file's script methods, called by name (readData,
// writeData, getOffset, setOffset), so that a file object defining its own gets it called; while a
// method is the system's own, its work is done on the file without the call into script.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "database/store/atom.h"
#include "runtime-interface/nuv_engine.h"

// The open file of `file` while its method `name` is the system's own (kept under `own`): a host
// function may then do that method's work on the file itself. 0 when a script replaced the
// method; raises EBADF when the method is the system's own but the file is not open.
int32_t ownFileHandle(txMachine* the, txSlot file, const char* name, const char* own);

// What the file methods readData, writeData and setOffset do on an open file: raise the platform's
// error (EIO for a short transfer, EINVAL for a failed seek).
void readExactly(txMachine* the, int32_t handle, void* address, int32_t count);
void writeExactly(txMachine* the, int32_t handle, const void* address, int32_t count);
void seekExactly(txMachine* the, int32_t handle, int32_t offset);

// One atom file as a host function uses it: its readData, writeData, getOffset and setOffset,
// each called by name, or done on the open file while it is the file's own. Whether a
// method is the file's own, and the file, are looked up at its first use and kept until a method
// is called by name (a script then ran, which may replace methods or close the file).
class AtomFile {
 public:
  AtomFile(txMachine* the, txSlot file) : the_(the), file_(file) {}

  // Takes `handle` as the open file of readData and setOffset without looking them up: for a
  // caller whose script has just compared both with the file's own and read its `refnum`.
  void takeOwnReads(int32_t handle) { handles_[kReadData] = handles_[kSetOffset] = handle; }

  // The 8-byte header at the position, in host order.
  AtomHeader readHeader();
  // Raises EINVAL unless an atom of `size` bytes whose header was just read can be whole: at
  // least a header, and its payload within what the file still holds after the position (checked
  // when the file's `refnum` names an open file).
  void checkSize(uint32_t size);
  void read(void* address, uint32_t count);
  void write(const void* address, uint32_t count);
  int32_t offset();
  void setOffset(int32_t offset);
  // What writeAtom does: writes the atom in `buffer` (its size in word 0) through write, its
  // header words converted to big-endian in place and left so. `byName` calls the file's
  // writeAtom by name unless it is the file's own.
  void writeAtom(unsigned char* buffer, bool byName);

 private:
  enum Method { kReadData, kWriteData, kGetOffset, kSetOffset, kMethods };
  static constexpr int32_t kUnknown = -1;
  // The open file while `method` is the file's own, else 0.
  int32_t own(Method method);
  // Calls `name` by name; forgets every lookup, since a script ran.
  txSlot callByName(const char* name, std::initializer_list<txSlot> args);

  txMachine* the_;
  txSlot file_;
  int32_t handles_[kMethods] = {kUnknown, kUnknown, kUnknown, kUnknown};
};
