/*
 * Implements the page and key access of tree_access.h. Script methods of the index and of page
 * objects are called by name, and each page object they return is checked as a node or overflow
 * page before its buffer is used. File transfers go straight to the index's file while readDataAt
 * and writeDataAt are the atom file's own, else through the script methods. NodeWalkReader and
 * WalkPages read pages for walks without making page objects. Both count cache hits and misses
 * locally and add them to the index once, in finish().
 */
#include "database/btree/tree_access.h"

#include <algorithm>
#include <cstring>

#include "database/btree/key_text.h"
#include "database/store/atom_io.h"
#include "database/store/file_layer.h"

namespace btree {

// The buffer is checked against its block's whole capacity, so a corrupt count or geometry raises
// EINVAL here instead of reading past the block. The returned NodeRef keeps `object` alive, which
// keeps the buffer alive.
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

// Whatever the script method returns goes through nodeOf, so a result that is not a node page
// object raises EINVAL.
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

// Whether readDataAt is the atom file's own is decided once, here; handle_ stays 0 when it must be
// called by name.
IndexDataReader::IndexDataReader(txMachine* the, txSlot index)
    : the_(the), index_(index), handle_(ownFileHandle(the, index, "readDataAt", "_ownReadDataAt")) {}

void IndexDataReader::read(void* address, int32_t count, int32_t offset) const {
  if (handle_ != 0) {
    // Cleared so that an errno left by an earlier call is not reported for this transfer.
    errno = 0;
    if (fileReadAt(handle_, address, count, offset) < count) raisePlatformError(the_, EIO);
    return;
  }
  callMethod(the_, index_, "readDataAt",
             {fxAddress(the_, address), fxInteger(the_, count), fxInteger(the_, offset)});
}

void readIndexData(txMachine* the, txSlot index, void* address, int32_t count, int32_t offset) {
  IndexDataReader(the, index).read(address, count, offset);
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

NodeWalkReader::NodeWalkReader(txMachine* the, txSlot index, bool scriptsRun)
    : the_(the), index_(index), scriptsRun_(scriptsRun) {}

void NodeWalkReader::prepare() {
  prepared_ = true;
  pageSize_ = integerProperty(the_, index_, "pageSize");
  flags_ = integerProperty(the_, index_, "flags");
  // As page.read requires of a page buffer of pageSize bytes.
  if (pageSize_ < kOverflowHeaderSize) raiseBadData(the_);
  // The cached pages from the least recently used, without changing how the index keeps them.
  txSlot cache = callMethod(the_, index_, "_cachedPages", {});
  if (!fxIsObject(the_, cache)) raiseBadData(the_);
  // Entries that are not objects, or whose offset is not a whole int32, are skipped. An offset of
  // 4096.5, for example, fails the `offset != int32_t(offset)` test.
  uint32_t length = uint32_t(fxToInteger(the_, getProperty(the_, cache, "length")));
  for (uint32_t i = 0; i < length; ++i) {
    txSlot page = fxGetAt(the_, cache, i);
    if (!fxIsObject(the_, page)) continue;
    double offset = fxToNumber(the_, getProperty(the_, page, "offset"));
    if (!(offset >= INT32_MIN && offset <= INT32_MAX) || offset != int32_t(offset)) continue;
    auto* buffer = static_cast<const unsigned char*>(fxGetHostData(the_, page));
    size_t capacity = blockCapacity(buffer);
    // The copy keeps the original capacity beside it, so later checks judge it exactly as they
    // would judge the page object's own buffer.
    HostBlock copy = allocateBlock(the_, std::max<size_t>(capacity, 1));
    if (capacity > 0) std::memcpy(copy.get(), buffer, capacity);
    // Holds the page object until its buffer has been copied.
    keepAlive(page);
    cached_.push_back({int32_t(offset), std::move(copy), capacity});
  }
  // By offset for cachedAt's bisection; readCache takes the first page of an offset from the
  // least recently used, which the stable sort keeps first among its equals.
  std::stable_sort(cached_.begin(), cached_.end(),
                   [](const Cached& a, const Cached& b) { return a.offset < b.offset; });
  // Needs the stable sort before it. Offsets [8, 4, 8] in least-recently-used order sort to [4,
  // 8a, 8b], and unique keeps 8a.
  cached_.erase(std::unique(cached_.begin(), cached_.end(),
                            [](const Cached& a, const Cached& b) { return a.offset == b.offset; }),
                cached_.end());
  // With scripts between pages, readFile goes through readIndexData instead, which repeats the
  // lookup on every transfer.
  if (!scriptsRun_) file_.emplace(the_, index_);
}

void NodeWalkReader::readFile(void* address, int32_t offset) {
  if (file_) {
    file_->read(address, pageSize_, offset);
  } else {
    readIndexData(the_, index_, address, pageSize_, offset);
  }
}

namespace {

// The level buffer of `depth` (made on first use, a page object's size), filled by `read` with
// the file's page and converted to host order; raises EINVAL unless it is a node page.
template <typename Read>
NodePage readLevel(txMachine* the, std::vector<HostBlock>& levels, int depth, int32_t pageSize,
                   int32_t flags, Read&& read) {
  // Buffers are kept per depth, so reading a page overwrites only the page at that depth and
  // leaves its ancestors intact.
  if (levels.size() <= size_t(depth)) levels.resize(size_t(depth) + 1);
  HostBlock& level = levels[size_t(depth)];
  if (!level) level = allocateBlock(the, size_t(std::max(pageSize, kNodeHeaderSize)), true);
  unsigned char* buffer = level.get();
  size_t capacity = blockCapacity(buffer);
  // Raises EINVAL if the block turned out smaller than a page.
  if (capacity < size_t(pageSize)) raiseBadData(the);
  // A new page object's buffer is zero beyond the page size, and the read does not reach there.
  std::memset(buffer + pageSize, 0, capacity - size_t(pageSize));
  read(buffer);
  // A page that fails conversion or the node check raises EINVAL, and the level buffer then holds
  // unchecked bytes until its next read.
  if (!pageToHostOrder(buffer, capacity, pageSize, flags) || !checkNodePage(buffer, capacity, 0)) {
    raiseBadData(the);
  }
  return NodePage(buffer);
}

// Adds the lookups of a walk to the index's readHit and readMissed.
void countLookups(txMachine* the, txSlot index, int32_t hits, int32_t misses) {
  // A count of zero writes nothing. The sums are made as doubles, so large totals do not wrap.
  if (hits > 0) {
    setProperty(the, index, "readHit",
                fxNumber(the, fxToNumber(the, getProperty(the, index, "readHit")) + hits));
  }
  if (misses > 0) {
    setProperty(the, index, "readMissed",
                fxNumber(the, fxToNumber(the, getProperty(the, index, "readMissed")) + misses));
  }
}

}  // namespace

// Binary search; it relies on cached_ being sorted by offset with one entry per offset, as prepare
// leaves it.
const NodeWalkReader::Cached* NodeWalkReader::cachedAt(int32_t offset) const {
  auto it = std::lower_bound(cached_.begin(), cached_.end(), offset,
                             [](const Cached& c, int32_t value) { return c.offset < value; });
  return it != cached_.end() && it->offset == offset ? &*it : nullptr;
}

NodePage NodeWalkReader::at(int32_t offset, int depth) {
  require(the_, depth < kMaxTreeDepth);
  if (!prepared_) prepare();
  // A cached copy is checked on every hit. The returned view points into cached_, which lives as
  // long as the reader.
  if (const Cached* c = cachedAt(offset)) {
    ++hits_;
    if (!checkNodePage(c->bytes.get(), c->capacity, 0)) raiseBadData(the_);
    return NodePage(c->bytes.get());
  }
  ++misses_;
  return readLevel(the_, levels_, depth, pageSize_, flags_,
                   [&](unsigned char* buffer) { readFile(buffer, offset); });
}

size_t NodeWalkReader::mostPages() {
  if (!prepared_) prepare();
  // A negative dataSize counts as 0. For dataSize 10000 and pageSize 4096 the result is 10000/4096
  // + 1 = 3.
  return size_t(std::max(integerProperty(the_, index_, "dataSize"), 0)) / size_t(pageSize_) + 1;
}

size_t NodeWalkReader::readRun(const std::vector<int32_t>& offsets, size_t first) {
  // Runs only when transfers go straight to the file and one page fits in run_.
  if (!file_ || !file_->direct() || pageSize_ > kRunBytes) return first;
  // Cached pages must come from their copies, so they end a run. Negative offsets are left to
  // at(), which raises for them.
  auto fits = [&](size_t i) { return offsets[i] >= 0 && cachedAt(offsets[i]) == nullptr; };
  if (!fits(first)) return first;
  int64_t start = offsets[first], end = start + pageSize_;
  size_t last = first + 1;
  for (; last < offsets.size() && fits(last); ++last) {
    int64_t pageEnd = int64_t(offsets[last]) + pageSize_;
    // Example with pageSize 4096 and offsets 48, 4144, 30000. The second page has gap 0 and
    // extends end to 8240. The third has gap 21760, which is over 16384, so the run is the first
    // two pages in one 8192-byte read.
    if (offsets[last] - end > kRunGapBytes || pageEnd - start > kRunBytes) break;
    end = std::max(end, pageEnd);
  }
  // One page alone is read as at() reads it.
  if (last == first + 1) return first;
  if (!run_) run_ = allocateBlock(the_, size_t(kRunBytes));
  // end - start is at most kRunBytes, so the read fits in run_.
  file_->read(run_.get(), int32_t(end - start), int32_t(start));
  runStart_ = int32_t(start);
  return last;
}

// Valid only for offsets inside the run last read by readRun. The page is copied out of run_ so it
// can be converted and checked in its level buffer like any other read.
NodePage NodeWalkReader::pageOfRun(int32_t offset, int depth) {
  require(the_, depth < kMaxTreeDepth);
  ++misses_;
  return readLevel(the_, levels_, depth, pageSize_, flags_, [&](unsigned char* buffer) {
    std::memcpy(buffer, run_.get() + (offset - runStart_), size_t(pageSize_));
  });
}

void NodeWalkReader::finish() { countLookups(the_, index_, hits_, misses_); }

WalkPages::WalkPages(txMachine* the, txSlot index)
    : the_(the),
      index_(index),
      pageSize_(integerProperty(the, index, "pageSize")),
      flags_(integerProperty(the, index, "flags")) {
  // As page.read requires of a page buffer of pageSize bytes.
  if (pageSize_ < kOverflowHeaderSize) raiseBadData(the_);
}

NodeRef WalkPages::at(int32_t offset, int depth) {
  require(the_, depth < kMaxTreeDepth);
  // _cachedPage looks a page up without changing the cache's order; a hit returns the page object
  // itself.
  txSlot cached = callMethod(the_, index_, "_cachedPage", {fxInteger(the_, offset)});
  if (fxIsObject(the_, cached)) {
    ++hits_;
    return nodeOf(the_, cached);
  }
  ++misses_;
  NodePage page = readLevel(the_, levels_, depth, pageSize_, flags_, [&](unsigned char* buffer) {
    readIndexData(the_, index_, buffer, pageSize_, offset);
  });
  // A null object means the buffer belongs to levels_, not to a page object.
  return NodeRef(nullptr, page);
}

NodeRef WalkPages::atCachingBranches(int32_t offset, int depth) {
  NodeRef page = at(offset, depth);
  if (page.object || page.page.isLeaf()) return page;
  // readNode counts its own lookup.
  --misses_;
  return readNode(the_, index_, offset);
}

void WalkPages::finish() { countLookups(the_, index_, hits_, misses_); }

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
      // Bytes from an ArrayBuffer or typed array are taken as they are; any other value is
      // converted by keyText.
      if (fxIsObject(the, value) && fxGetBytes(the, value, &bytes, &size)) {
        text_.assign(static_cast<const char*>(bytes), size);
      } else {
        text_ = keyText(the, value);
      }
      // Points into text_, which this object owns.
      key_.text = text_.c_str();
      break;
    }
    default: break;
  }
}

// Number keys are copied with memcpy, since a key slot need not be aligned for double. A string
// key's length comes from stringKeyLength, and an unknown kind gives undefined.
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
