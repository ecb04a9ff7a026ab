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
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/globals/globals.h"
#include "runtime/globals/word_table.h"

namespace {

// Each distinct word once, with its identifiers, found through a WordTable of positions into
// words and ids.
class Postings {
 public:
  size_t pairs() const { return pairs_; }
  void add(std::u16string_view word, int32_t id) {
    const auto next = static_cast<uint32_t>(words_.size());
    const uint32_t at =
        table_.findOrAdd(word, next, [&](uint32_t k) { return std::u16string_view(words_[k]); });
    if (at == next) {
      words_.emplace_back(word);
      ids_.emplace_back();
    }
    ids_[at].push_back(id);
    ++pairs_;
  }
  // Empties this object and returns what it held (the words and their identifiers at the same
  // positions), in no particular order.
  void take(std::vector<std::u16string>* words, std::vector<std::vector<int32_t>>* ids) {
    words->swap(words_);
    ids->swap(ids_);
    words_.clear();
    ids_.clear();
    table_.clear();
    pairs_ = 0;
  }

 private:
  WordTable table_;
  std::vector<std::u16string> words_;
  std::vector<std::vector<int32_t>> ids_;
  size_t pairs_ = 0;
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
  fxPutID(the, fxThis(the), fxID(the, "length"),
          fxNumber(the, static_cast<double>(postings.pairs())), fixed, fixed);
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
      postings.add(rest.substr(0, end), id);
      ++added;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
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
  std::vector<std::u16string> words;
  std::vector<std::vector<int32_t>> ids;
  postings.take(&words, &ids);
  setLength(the, postings);
  std::vector<uint32_t> order(words.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return words[a] < words[b]; });
  for (uint32_t i : order) {
    fxCall(the, visit, fxUndefined(the),
           {fxStringUTF16(the, words[i]), fxNewInt32Array(the, ids[i].data(), ids[i].size())});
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
