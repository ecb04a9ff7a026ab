// xdb.result._content: result lists, and xdb.result._Content, which makes them.
#include "database/results/result_list.h"

#include <cstring>
#include <utility>

#include "database/extension-frame/host.h"
#include "database/results/results_host.h"

namespace {

ResultList listView(ResultListHeader* header) {
  return {reinterpret_cast<int32_t*>(header + 1), header->count};
}

}  // namespace

ResultList resultListOf(txMachine* the, txSlot list, bool required) {
  auto* header = static_cast<ResultListHeader*>(fxGetHostData(the, list));
  if (!header) {
    if (required) raiseMessage(the, "xdb.result: the result list could not be allocated");
    return {nullptr, 0};
  }
  if (header->tag != kResultListTag) raiseMessage(the, "xdb.result: not a result list");
  return listView(header);
}

void sortByScript(txMachine* the, txSlot compare, int32_t* ids, int32_t lo, int32_t hi) {
  // The smaller side is sorted by recursion and the larger one by the loop, so the depth stays
  // logarithmic; the middle entry as pivot keeps lists already in order (the usual case) from
  // costing a quadratic number of script calls.
  while (lo < hi) {
    std::swap(ids[lo], ids[lo + (hi - lo) / 2]);
    int32_t pivot = ids[lo];
    int32_t j = lo;
    for (int32_t i = lo + 1; i <= hi; ++i) {
      txSlot order = callMethod(the, compare, "call",
                                {fxUndefined(the), fxInteger(the, ids[i]), fxInteger(the, pivot)});
      if (fxToInteger(the, order) < 0) std::swap(ids[++j], ids[i]);
    }
    std::swap(ids[lo], ids[j]);
    if (j - lo < hi - j) {
      sortByScript(the, compare, ids, lo, j - 1);
      lo = j + 1;
    } else {
      sortByScript(the, compare, ids, j + 1, hi);
      hi = j - 1;
    }
  }
}

void contentConstruct(txMachine* the) {
  txSlot self = fxThis(the);
  int32_t count = argInteger(the, 0);
  // A list that cannot be had leaves the instance without entries (its `length` is the
  // prototype's 0); the result's build then refuses it.
  if (count < 0) return;
  HostBlock block;
  try {
    block = allocateBlock(the, kResultListHeaderSize + 4 * static_cast<size_t>(count));
  } catch (const txException&) {
    return;
  }
  auto* header = reinterpret_cast<ResultListHeader*>(block.get());
  header->tag = kResultListTag;
  header->count = count;
  std::memset(header + 1, 0xFF, 4 * static_cast<size_t>(count));
  giveHostData(the, self, std::move(block));
  setProperty(the, self, "length", fxInteger(the, count));
}

void contentGetAt(txMachine* the) {
  ResultList list = resultListOf(the, fxThis(the));
  int32_t index = argInteger(the, 0);
  fxResult(the, fxInteger(the, index >= 0 && index < list.count ? list.ids[index] : -1));
}

void contentReverse(txMachine* the) {
  ResultList list = resultListOf(the, fxThis(the));
  for (int32_t i = 0, j = list.count - 1; i < j; ++i, --j) std::swap(list.ids[i], list.ids[j]);
}

void contentSort(txMachine* the) {
  ResultList list = resultListOf(the, fxThis(the));
  txSlot compare = fxArg(the, 0);
  sortByScript(the, compare, list.ids, 0, list.count - 1);
}
