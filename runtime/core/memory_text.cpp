// Memory blocks and NUL-terminated UTF-8 text of the runtime.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime-interface/nuv_runtime.h"
#include "runtime/core/utf.h"

extern "C" {

// A zero size is raised to 1, so a zero-size request still gets a block of its own.
void* NuvMemPtrAlloc(size_t size) { return std::malloc(size ? size : 1); }

// Uses the same zero-to-1 rule as NuvMemPtrAlloc, so realloc is never asked for zero bytes.
void* NuvMemPtrReallocC(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

NuvErr NuvMemPtrNew(size_t size, void** block) {
  *block = NuvMemPtrAlloc(size);
  return *block ? 0 : ENOMEM;
}

NuvErr NuvMemPtrNewClear(size_t size, void** block) {
  *block = std::calloc(1, size ? size : 1);
  return *block ? 0 : ENOMEM;
}

void NuvMemPtrDispose(void* block) { std::free(block); }
// A zero size skips the library call, so callers may pass null pointers with size 0.
void NuvMemCopy(void* to, const void* from, size_t size) {
  if (size) std::memcpy(to, from, size);
}
void NuvMemMove(void* to, const void* from, size_t size) {
  if (size) std::memmove(to, from, size);
}
void NuvMemSet(void* to, int value, size_t size) {
  if (size) std::memset(to, value, size);
}

size_t NuvStrLen(const char* text) { return text ? std::strlen(text) : 0; }

// Copies at most size - 1 bytes and always adds the terminator: "hello" with size 4 gives "hel".
// Size 0 writes nothing.
void NuvStrNCopy(char* to, const char* from, size_t size) {
  if (!size) return;
  size_t length = std::strlen(from);
  if (length >= size) length = size - 1;
  std::memcpy(to, from, length);
  to[length] = 0;
}

int NuvStrCompareWithLength(const char* a, const char* b, size_t size) {
  return std::strncmp(a, b, size);
}

void NuvStrNumToStr(int32_t value, char* buffer) {
  // A buffer of 12 fits the longest int32, "-2147483648" (11 characters), plus the terminator.
  std::snprintf(buffer, 12, "%d", static_cast<int>(value));
}

// The result comes from NuvMemPtrAlloc and is freed with NuvMemPtrDispose. The second copy
// includes b's terminator.
char* NuvStrDoCat(const char* a, const char* b) {
  size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
  auto* result = static_cast<char*>(NuvMemPtrAlloc(lengthA + lengthB + 1));
  if (!result) return nullptr;
  std::memcpy(result, a, lengthA);
  std::memcpy(result + lengthA, b, lengthB + 1);
  return result;
}

// *units, when given, counts UTF-16 units without the terminator. Invalid UTF-8 has already become
// U+FFFD.
uint16_t* NuvTextUTF8ToUnicode16LE(const char* text, size_t* units) {
  std::u16string converted = utf8ToUtf16(text);
  auto* result =
      static_cast<uint16_t*>(NuvMemPtrAlloc((converted.size() + 1) * sizeof(uint16_t)));
  if (!result) return nullptr;
  for (size_t i = 0; i < converted.size(); ++i) result[i] = converted[i];  // host order is LE
  result[converted.size()] = 0;
  if (units) *units = converted.size();
  return result;
}

}  // extern "C"
