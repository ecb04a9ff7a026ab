// Nuv.Postings: identifiers grouped by word, as an inverted index takes them, kept natively so
// that a script that collects the words of many records pays one call per record, not one per
// word.
//
//   var p = new Nuv.Postings()
//   p.add(words, id)   gives id to each word of the string `words` (words separated by single
//                      spaces; empty ones are skipped); returns the number of words given
//   p.length           the (word, id) pairs held
//   p.drain(f)         empties p, then calls f(word, ids) for each word in the order of
//                      Array.prototype.sort (UTF-16 code units), ids an Int32Array of the word's
//                      identifiers in the order given. An exception of f ends the drain: the
//                      words after it are dropped with the rest.
//
// The host data is a Postings object placed in a block of the runtime's memory; the prototype's
// destructor ends it and frees the block.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/globals/globals.h"

namespace {

struct Postings {
  std::unordered_map<std::u16string, std::vector<int32_t>> lists;
  double pairs = 0;
};

void disposePostings(void* block) {
  static_cast<Postings*>(block)->~Postings();
  NuvMemPtrDispose(block);
}

Postings& postingsOf(txMachine* the) {
  void* block = fxGetHostData(the, fxThis(the));
  if (!block) fxThrowMessage(the, "TypeError", "Postings: not a postings object");
  return *static_cast<Postings*>(block);
}

void setLength(txMachine* the, const Postings& postings) {
  const int fixed = kAttrReadOnly | kAttrDontEnum;
  fxPutID(the, fxThis(the), fxID(the, "length"), fxNumber(the, postings.pairs), fixed, fixed);
}

void postingsConstructor(txMachine* the) {
  void* block = nullptr;
  if (NuvMemPtrNew(sizeof(Postings), &block) != 0) fxError(the, ENOMEM);
  Postings* postings = new (block) Postings();
  fxSetHostData(the, fxThis(the), block);
  setLength(the, *postings);
}

void postingsAdd(txMachine* the) {
  Postings& postings = postingsOf(the);
  const std::u16string words = fxToStringUTF16(the, fxArg(the, 0));
  const int32_t id = fxToInteger(the, fxArg(the, 1));
  std::u16string_view rest(words);
  int added = 0;
  while (!rest.empty()) {
    size_t end = std::min(rest.find(u' '), rest.size());
    if (end) {
      postings.lists[std::u16string(rest.substr(0, end))].push_back(id);
      ++added;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  postings.pairs += added;
  setLength(the, postings);
  fxResult(the, fxInteger(the, added));
}

void postingsDrain(txMachine* the) {
  Postings& postings = postingsOf(the);
  txSlot visit = fxArgc(the) > 0 ? fxArg(the, 0) : fxUndefined(the);
  if (fxTypeOf(the, visit) != kTypeFunction) {
    fxThrowMessage(the, "TypeError", "Postings.drain: expects a function");
  }
  // Taken out first: f may add to this object, and what it adds waits for the next drain.
  auto lists = std::move(postings.lists);
  postings.lists.clear();
  postings.pairs = 0;
  setLength(the, postings);
  std::vector<const std::pair<const std::u16string, std::vector<int32_t>>*> order;
  order.reserve(lists.size());
  for (const auto& entry : lists) order.push_back(&entry);
  std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : order) {
    fxCall(the, visit, fxUndefined(the),
           {fxStringUTF16(the, entry->first),
            fxNewInt32Array(the, entry->second.data(), entry->second.size())});
  }
}

}  // namespace

void definePostings(txMachine* the, txSlot nuv) {
  txSlot prototype = fxNewHostObject(the, disposePostings);
  txSlot constructor = fxNewHostConstructor(the, postingsConstructor, 0, "Postings");
  const int hidden = kAttrDontEnum;
  fxPutID(the, constructor, fxID(the, "prototype"), prototype, hidden, hidden);
  fxPutID(the, prototype, fxID(the, "constructor"), constructor, hidden, hidden);
  fxPutID(the, prototype, fxID(the, "add"), fxNewHostFunction(the, postingsAdd, 2, "add"), hidden,
          hidden);
  fxPutID(the, prototype, fxID(the, "drain"), fxNewHostFunction(the, postingsDrain, 1, "drain"),
          hidden, hidden);
  fxSetID(the, nuv, fxID(the, "Postings"), constructor);
}
