#include "database/results/result_adder.h"

#include "database/results/bitmap.h"
#include "database/results/results_host.h"

namespace {

bool isOwn(txMachine* the, txSlot result, const char* name, const char* own) {
  txSlot method = getProperty(the, result, name);
  return fxIsObject(the, method) && fxStrictEquals(the, method, getProperty(the, result, own));
}

}  // namespace

ResultAdder::ResultAdder(txMachine* the, txSlot result)
    : the_(the), result_(result), addID_(fxID(the, "addID")) {
  if (fxIsObject(the, result)) {
    direct_ = isOwn(the, result, "addID", "_ownAddID") &&
              isOwn(the, result, "invalidate", "_ownInvalidate");
  }
}

void ResultAdder::add(int32_t id) {
  if (direct_ && id >= 0) {
    if (!invalidated_) {
      callMethod(the_, result_, "invalidate", {});
      invalidated_ = true;
    }
    // Script that ran in between (a predicate, a page read) may have grown or replaced the set,
    // or closed its bitmap.
    if (!data_ || calls_ != fxCallCount(the_) || *dataAddress_ != record_) {
      data_ = getProperty(the_, result_, "data");
      record_ = &bitmapOf(the_, data_);
      dataAddress_ = fxHostDataAddress(the_, data_);
      calls_ = fxCallCount(the_);
    }
    BitmapRecord& record = *static_cast<BitmapRecord*>(record_);
    if (id <= record.maxID) {
      addMemberOf(the_, record, id);
      return;
    }
  }
  // A set of the application's, or an identifier the bitmap must grow for: addID decides.
  fxCallID(the_, result_, addID_, {fxInteger(the_, id)});
}
