#include "database/btree/tree_access.h"

#include "database/btree/key_text.h"
#include "database/store/file_layer.h"

namespace btree {

NodeRef nodeOf(txMachine* the, txSlot object) {
  auto* buffer = static_cast<unsigned char*>(fxGetHostData(the, object));
  if (!checkNodePage(buffer, blockCapacity(buffer), 0)) raiseBadData(the);
  return NodeRef(object, NodePage(buffer));
}

OverflowRef overflowOf(txMachine* the, txSlot object) {
  auto* buffer = static_cast<unsigned char*>(fxGetHostData(the, object));
  if (!checkOverflowPage(buffer, blockCapacity(buffer), 0)) raiseBadData(the);
  return OverflowRef(object, OverflowPage(buffer));
}

NodeRef readNode(txMachine* the, txSlot index, int32_t offset) {
  return nodeOf(the, callMethod(the, index, "readNode", {fxInteger(the, offset)}));
}

NodeRef makeNode(txMachine* the, txSlot index) {
  return nodeOf(the, callMethod(the, index, "makeNode", {}));
}

OverflowRef readOverflow(txMachine* the, txSlot index, int32_t offset) {
  return overflowOf(the, callMethod(the, index, "readOverflow", {fxInteger(the, offset)}));
}

OverflowRef getOverflow(txMachine* the, txSlot index) {
  return overflowOf(the, callMethod(the, index, "getOverflow", {}));
}

void addFree(txMachine* the, txSlot index, int32_t offset) {
  callMethod(the, index, "addFree", {fxInteger(the, offset)});
}

txSlot writePage(txMachine* the, txSlot page, txSlot index) {
  return callMethod(the, page, "write", {index});
}

namespace {

// The index's open file when `name` resolves to the system's own method kept under `own`; 0 when
// the method was replaced. Raises EBADF when the index has no open file.
int32_t ownFileHandle(txMachine* the, txSlot index, const char* name, const char* own) {
  txSlot method = getProperty(the, index, name);
  if (!fxIsObject(the, method) || !fxStrictEquals(the, method, getProperty(the, index, own))) {
    return 0;
  }
  int32_t handle = integerProperty(the, index, "refnum");
  if (handle <= 0) raiseError(the, EBADF);
  return handle;
}

}  // namespace

void readIndexData(txMachine* the, txSlot index, void* address, int32_t count, int32_t offset) {
  if (int32_t handle = ownFileHandle(the, index, "readDataAt", "_ownReadDataAt")) {
    errno = 0;
    if (fileReadAt(handle, address, count, offset) < count) raisePlatformError(the, EIO);
    return;
  }
  callMethod(the, index, "readDataAt",
             {fxAddress(the, address), fxInteger(the, count), fxInteger(the, offset)});
}

void writeIndexData(txMachine* the, txSlot index, const void* address, int32_t count,
                    int32_t offset) {
  if (int32_t handle = ownFileHandle(the, index, "writeDataAt", "_ownWriteDataAt")) {
    errno = 0;
    if (fileWriteAt(handle, address, count, offset) < count) raisePlatformError(the, EIO);
    return;
  }
  callMethod(the, index, "writeDataAt",
             {fxAddress(the, address), fxInteger(the, count), fxInteger(the, offset)});
}

int32_t callGetOffset(txMachine* the, txSlot page) {
  return fxToInteger(the, callMethod(the, page, "getOffset", {}));
}

int32_t offsetProperty(txMachine* the, txSlot page) { return integerProperty(the, page, "offset"); }

KeyArgument::KeyArgument(txMachine* the, txSlot value, KeyKind kind) {
  key_.kind = kind;
  switch (kind) {
    case KeyKind::kInteger: key_.integer = fxToInteger(the, value); break;
    case KeyKind::kNumber: key_.number = fxToNumber(the, value); break;
    case KeyKind::kString: {
      void* bytes = nullptr;
      size_t size = 0;
      if (fxIsObject(the, value) && fxGetBytes(the, value, &bytes, &size)) {
        text_.assign(static_cast<const char*>(bytes), size);
      } else {
        text_ = keyText(the, value);
      }
      key_.text = text_.c_str();
      break;
    }
    default: break;
  }
}

txSlot entryKeyValue(txMachine* the, const NodePage& page, int i) {
  switch (page.keyKind()) {
    case KeyKind::kInteger: return fxInteger(the, load32(page.key(i)));
    case KeyKind::kNumber: {
      double value;
      std::memcpy(&value, page.key(i), sizeof value);
      return fxNumber(the, value);
    }
    case KeyKind::kString:
      return keyTextValue(the, std::string_view(reinterpret_cast<const char*>(page.key(i)),
                                                size_t(stringKeyLength(page, i))));
    default: return fxUndefined(the);
  }
}

}  // namespace btree
