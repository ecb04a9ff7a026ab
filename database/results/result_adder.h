// Adding many identifiers to a result set from native code (searches and walks of an index).
//
// A set's addID is part of the script protocol: an application may replace it, or the set's
// invalidate, and then sees every identifier through its own method. While both are still the
// system's own (the functions results.js bound at load, kept under the names _ownAddID and
// _ownInvalidate where no assignment reaches), identifiers go straight into the set's bitmap: the
// same bits, one invalidate for the whole operation instead of one per identifier, and no call
// into the script engine per identifier. The set's bitmap is looked up again after any call into
// script (which may have grown or replaced it), and its record is checked for every identifier
// (where the bitmap object keeps it is read directly: the object, a slot of this adder, stays
// alive while the adder lives on the stack, which the collector scans).
#pragma once

#include <cstdint>

#include "database/extension-frame/host.h"

class ResultAdder {
 public:
  ResultAdder(txMachine* the, txSlot result);
  void add(int32_t id);
  // True when identifiers go straight into the set (no call into script per identifier).
  bool direct() const { return direct_; }

 private:
  txMachine* the_;
  txSlot result_;
  txID addID_;
  bool direct_ = false;
  bool invalidated_ = false;
  // The set's bitmap object and its record as last looked up, and fxCallCount then: while no
  // call into script was made since and the object still has that record, they are the set's.
  txSlot data_ = nullptr;
  void* const* dataAddress_ = nullptr;  // fxHostDataAddress of data_
  void* record_ = nullptr;
  uint64_t calls_ = 0;
};
