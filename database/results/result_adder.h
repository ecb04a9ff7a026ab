// Adding many identifiers to a result set from native code (searches and walks of an index).
//
// A set's addID is part of the script protocol: an application may replace it, or the set's
// invalidate, and then sees every identifier through its own method. While both are still the
// system's own (the functions results.js bound at load, kept under the names _ownAddID and
// _ownInvalidate where no assignment reaches), identifiers go straight into the set's bitmap: the
// same bits, one invalidate for the whole operation instead of one per identifier, and no call
// into the script engine per identifier.
#pragma once

#include <cstdint>

#include "database/extension-frame/host.h"

class ResultAdder {
 public:
  ResultAdder(txMachine* the, txSlot result);
  void add(int32_t id);

 private:
  txMachine* the_;
  txSlot result_;
  txID addID_;
  bool direct_ = false;
  bool invalidated_ = false;
};
