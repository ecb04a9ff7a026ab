// How the B-tree host functions reach pages and keys through the engine: page objects and their
// buffers, the index object's script methods called by name (readNode, makeNode, readOverflow,
// getOverflow, addFree, a page's write), and keys converted from and to script values.
//
// Ownership. A page buffer belongs to its page object. A PageRef holds the object in a local
// that the collector sees until the PageRef's scope ends, so the buffer stays valid across script
// calls that may evict the page from the index's cache.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/btree/page.h"
#include "database/extension-frame/host.h"

namespace btree {

// Deepest tree a descent follows before the tree is taken as damaged (a cycle of children).
constexpr int kMaxTreeDepth = 64;

// Keeps `object` in a register or stack slot until here, where the collector sees it.
inline void keepAlive(txSlot object) { asm volatile("" : : "g"(object) : "memory"); }

template <typename View>
struct PageRef {
  txSlot object = nullptr;
  View page;
  PageRef() = default;
  PageRef(txSlot o, View v) : object(o), page(v) {}
  PageRef(const PageRef&) = default;
  PageRef& operator=(const PageRef&) = default;
  ~PageRef() { keepAlive(object); }
};
using NodeRef = PageRef<NodePage>;
using OverflowRef = PageRef<OverflowPage>;

// The checked node page of a page object; raises EINVAL when its buffer holds no valid node page.
NodeRef nodeOf(txMachine* the, txSlot object);
// The checked overflow page of a page object; raises EINVAL otherwise.
OverflowRef overflowOf(txMachine* the, txSlot object);

// index.readNode(offset), index.makeNode(), index.readOverflow(offset), index.getOverflow().
NodeRef readNode(txMachine* the, txSlot index, int32_t offset);
NodeRef makeNode(txMachine* the, txSlot index);
OverflowRef readOverflow(txMachine* the, txSlot index, int32_t offset);
OverflowRef getOverflow(txMachine* the, txSlot index);
// index.addFree(offset).
void addFree(txMachine* the, txSlot index, int32_t offset);
// page.write(index): marks the page for writing; returns what write returns.
txSlot writePage(txMachine* the, txSlot page, txSlot index);
// index.readDataAt(address, count, offset) and index.writeDataAt(...), the transfers under every
// page and free-page record. While both methods are the atom file's own (the functions btree.js
// keeps under _ownReadDataAt and _ownWriteDataAt, which no assignment reaches; compared on every
// transfer, a property read each instead of a call into the engine), the transfer is positioned
// I/O on the index's file: no seek, no length query, the file's position unmoved. A method an
// application replaced is called by name. Errors as the atom file raises them: EBADF for a closed
// index, EINVAL for an offset below 0, EIO (or the platform's code) for a short transfer.
void readIndexData(txMachine* the, txSlot index, void* address, int32_t count, int32_t offset);
// readIndexData for many transfers: whether readDataAt is the atom file's own, and the file, are
// looked up once, when the reader is made. Only for transfers between which no script runs (a
// script could replace readDataAt or close the file).
class IndexDataReader {
 public:
  IndexDataReader(txMachine* the, txSlot index);
  void read(void* address, int32_t count, int32_t offset) const;
  // Whether transfers go straight to the file (readDataAt is the system's own): then one transfer
  // may cover several pages, which a replaced readDataAt would see as calls of another shape.
  bool direct() const { return handle_ != 0; }

 private:
  txMachine* the_;
  txSlot index_;
  int32_t handle_;  // 0 when readDataAt is called by name
};
void writeIndexData(txMachine* the, txSlot index, const void* address, int32_t count,
                    int32_t offset);

// The node pages of one index as a walk reads them while index.readNode is the system's own, but
// without page objects or the cache's bookkeeping per page. A page the index's cache holds when
// the walk reads its first page is that page object's buffer as it is then (copied: a script the
// walk calls may evict and free the object); any other page is read from the index's file, where
// a page that is not in the cache is as readNode would read it (a changed page is written when
// the cache evicts it). The cache's order is left as it is; finish() adds the lookups to the
// index's readHit and readMissed as readNode would have counted them. With `scriptsRun` (the walk
// calls scripts between pages) the file is looked up for every page, else once.
//
// Buffers: one per depth of the walk, owned by the reader; the page at(offset, depth) returns
// stays valid until the next call with the same depth.
class NodeWalkReader {
 public:
  NodeWalkReader(txMachine* the, txSlot index, bool scriptsRun);
  // The checked node page at `offset`; raises EINVAL when it is not one, or at kMaxTreeDepth.
  NodePage at(int32_t offset, int depth);
  // The most pages a sound tree of the index can hold: one per page of its file (dataSize).
  size_t mostPages();
  // The checked node pages at `offsets` (ascending), each passed to `visit` before the next is
  // read. Without scripts and while readDataAt is the system's own, the pages the file gives are
  // read in runs: one transfer covers pages that lie close together, up to kRunBytes; otherwise
  // as at() reads them.
  template <typename Visit>
  void visitSorted(const std::vector<int32_t>& offsets, int depth, Visit&& visit);
  void finish();

 private:
  struct Cached {
    int32_t offset;
    HostBlock bytes;
    size_t capacity;  // of the cached page's own buffer, which the copy's checks keep to
  };
  // What the first page read needs: the index's page size and flags, the cached pages, the file.
  void prepare();
  void readFile(void* address, int32_t offset);
  const Cached* cachedAt(int32_t offset) const;
  // The pages of `offsets` from `first` that one transfer reads: the end of the run (an index into
  // `offsets`) after reading it into run_, or `first` when the page at `first` is not read so.
  size_t readRun(const std::vector<int32_t>& offsets, size_t first);
  NodePage pageOfRun(int32_t offset, int depth);

  static constexpr int32_t kRunBytes = 256 * 1024;
  // The widest gap between two pages that a run reads through: copying that many unused bytes
  // costs less than one more transfer.
  static constexpr int32_t kRunGapBytes = 16 * 1024;

  txMachine* the_;
  txSlot index_;
  bool scriptsRun_;
  bool prepared_ = false;
  std::optional<IndexDataReader> file_;
  int32_t pageSize_ = 0;
  int32_t flags_ = 0;
  std::vector<Cached> cached_;  // by offset, one page each
  std::vector<HostBlock> levels_;
  HostBlock run_;  // kRunBytes, made on the first run
  int32_t runStart_ = 0;
  int32_t hits_ = 0;
  int32_t misses_ = 0;
};

template <typename Visit>
void NodeWalkReader::visitSorted(const std::vector<int32_t>& offsets, int depth, Visit&& visit) {
  if (!prepared_) prepare();
  for (size_t i = 0; i < offsets.size();) {
    size_t end = readRun(offsets, i);
    if (end == i) {
      visit(at(offsets[i], depth));
      ++i;
      continue;
    }
    for (; i < end; ++i) visit(pageOfRun(offsets[i], depth));
  }
}

// The node pages of a read-only walk (prefix, range and exact searches) while index.readNode is the
// system's own: a page the index's cache holds is that page object, found by the index's
// _cachedPage without changing the cache's order; any other page is read from the index's file
// into a buffer of the walk, without a page object and without entering the cache, which keeps
// the pages that writes and repeated descents use. finish() adds the lookups to the index's
// readHit and readMissed as readNode would have counted them. Only for walks that call no
// script that could change the index (the result set's addID and the index's readOverflow are
// the system's own).
//
// Buffers: one per depth, owned by the walk; a page read from the file at `depth` stays valid
// until the next read at the same depth.
class WalkPages {
 public:
  WalkPages(txMachine* the, txSlot index);
  // The checked node page at `offset`; raises EINVAL when it is not one, or at kMaxTreeDepth.
  NodeRef at(int32_t offset, int depth);
  // As at, but a branch page that is not cached is read by readNode, by name, so that the cache
  // takes the upper levels of the tree, which every descent passes; only leaves stay out of it.
  // Such a branch is read twice (the first read tells that it is one); once the upper levels are
  // cached that is rare (about 1 lookup in 90 in an exact search of 100,000 records).
  NodeRef atCachingBranches(int32_t offset, int depth);
  void finish();

 private:
  txMachine* the_;
  txSlot index_;
  int32_t pageSize_;
  int32_t flags_;
  std::vector<HostBlock> levels_;
  int32_t hits_ = 0;
  int32_t misses_ = 0;
};

// page.getOffset() and the property page.offset.
int32_t callGetOffset(txMachine* the, txSlot page);
int32_t offsetProperty(txMachine* the, txSlot page);

// A key argument converted once for the key kind of a page; string keys become key text
// (key_text.h). A string key may also come as an ArrayBuffer or typed array of its key-text bytes
// (how removal passes keys that are not whole key text).
class KeyArgument {
 public:
  KeyArgument(txMachine* the, txSlot value, KeyKind kind);
  const KeyValue& value() const { return key_; }
  // False for a NaN number key: it compares equal to every key and orders against none, so it is
  // never stored (insertion refuses it with raiseUnorderedKey) and never found.
  bool ordered() const { return key_.kind != KeyKind::kNumber || key_.number == key_.number; }

 private:
  std::string text_;
  KeyValue key_;
};

// Raises the error with which insertion refuses a key that is not ordered (a NaN number).
[[noreturn]] inline void raiseUnorderedKey(txMachine* the) { raiseMessage(the, "BTree NaN key!"); }

// The script value of the key of slot i.
txSlot entryKeyValue(txMachine* the, const NodePage& page, int i);

// Raises EINVAL when a tree operation meets a page that breaks the tree's shape (a child of
// another geometry, a page too full for the step at hand, a descent deeper than kMaxTreeDepth).
inline void require(txMachine* the, bool condition) {
  if (!condition) raiseBadData(the);
}

}  // namespace btree
