// Reference counting of the engine layer's objects: a new object holds one reference, owned by
// its creator; the object deletes itself when the last reference is released.
#pragma once

#include <cstdint>

namespace webengine {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  uint32_t addRef() { return ++references_; }
  // Returns the new count; the object is gone when it is 0.
  uint32_t release() {
    uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;

 private:
  uint32_t references_ = 1;
};

}  // namespace webengine
