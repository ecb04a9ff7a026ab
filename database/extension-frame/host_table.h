// The host table: every host function of the database extension, in binding order. The build
// callback stores entry i as element i of the global "@" and, under the entry's binding path, as
// the property of "@" of that name; the script program reads each entry by its path and stores it
// there. An entry's index and its path are therefore part of the contract between native code and
// the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime-interface/nuv_engine.h"

enum HostKind : int16_t {
  kHostFunction = 0,     // callback is a txCallback
  kHostConstructor = 1,  // callback is a txCallback run on the new instance
  kHostObject = 2,       // callback is the txDestructor of the host data of its inheritors
  kHostNotBuilt = -1,    // any other kind: the build skips it and element i stays empty
};

// One row of a host table. Rows are made with the helpers below, which pick the callback's type
// from the kind; a row has no default, so an array declared with more rows than it is given does
// not compile.
struct HostTableRow {
  HostKind kind;
  int16_t count;  // declared argument count, the function's `length`
  union {
    txCallback function;      // kHostFunction, kHostConstructor
    txDestructor destructor;  // kHostObject
  };
  // Where the program stores the entry, from the global object ("xdbAtom.atom.getSize").
  const char* path;

  constexpr HostTableRow(HostKind theKind, int16_t theCount, txCallback theFunction,
                         const char* thePath)
      : kind(theKind), count(theCount), function(theFunction), path(thePath) {}
  constexpr HostTableRow(txDestructor theDestructor, const char* thePath)
      : kind(kHostObject), count(0), destructor(theDestructor), path(thePath) {}

  // The last name of the path: the function's `name`, used in error messages.
  constexpr const char* name() const {
    std::string_view text(path);
    size_t dot = text.rfind('.');
    return dot == std::string_view::npos ? path : path + dot + 1;
  }
};

constexpr HostTableRow hostFunction(const char* path, int16_t count, txCallback callback) {
  return HostTableRow(kHostFunction, count, callback, path);
}
constexpr HostTableRow hostConstructor(const char* path, int16_t count, txCallback callback) {
  return HostTableRow(kHostConstructor, count, callback, path);
}
constexpr HostTableRow hostObject(const char* path, txDestructor destructor) {
  return HostTableRow(destructor, path);
}
// A row without its callback does not compile.
HostTableRow hostFunction(const char* path, int16_t count, std::nullptr_t) = delete;
HostTableRow hostConstructor(const char* path, int16_t count, std::nullptr_t) = delete;
HostTableRow hostObject(const char* path, std::nullptr_t) = delete;

// True when no two rows of a table share a path.
template <typename Row, size_t N>
constexpr bool pathsAreUnique(const Row (&table)[N]) {
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = i + 1; j < N; ++j) {
      if (std::string_view(table[i].path) == std::string_view(table[j].path)) return false;
    }
  }
  return true;
}

// The destructor shared by the host objects whose host data is one plain block (atoms, pages,
// sorting arrays, result lists): releases the block if there is one.
void releaseHostData(void* data);

constexpr int kHostTableSize = 117;
extern const HostTableRow kHostTable[kHostTableSize];

// Creates the global "@" (hidden, attribute 8) holding element i and the property named by its
// path for every built entry i of `table`; entries of other kinds are skipped.
void buildHostContainer(txMachine* the, const HostTableRow* table, int count);
