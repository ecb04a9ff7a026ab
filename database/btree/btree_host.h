// Host functions of the B-tree indexes, as the host table binds them.
#pragma once

#include <cstdint>

#include "runtime-interface/nuv_engine.h"

struct txMachine;

// xdbBtree.defaultPage (node pages; inherited by overflow pages)
void pageRead(txMachine* the);
void pageWriteData(txMachine* the);

// xdbBtree.overflowPage
void overflowAddEntry(txMachine* the);
void overflowIsFull(txMachine* the);
void overflowRemoveEntry(txMachine* the);

// xdbBtree.index
void indexBuildSortingNode(txMachine* the);
void indexBulkBuild(txMachine* the);
void indexCalculatePageSize(txMachine* the);
void indexCountNode(txMachine* the);
void indexEachUpNode(txMachine* the);
void indexAddKeysTo(txMachine* the);
void indexSearchEach(txMachine* the);
void indexFilterSearchNode(txMachine* the);
void indexInsert(txMachine* the);
void indexInsertNode(txMachine* the);
void indexPartialSearchNode(txMachine* the);
void indexReadFile(txMachine* the);
void indexRangeSearchNode(txMachine* the);
void indexReadFree(txMachine* the);
void indexRemoveKey(txMachine* the);
void indexRemoveKeyID(txMachine* the);
void indexRemoveKeyNode(txMachine* the);
void indexSearchLeft(txMachine* the);
void indexSearchNode(txMachine* the);
void indexSearchRight(txMachine* the);
void indexSplitNode(txMachine* the);
void indexStatsNode(txMachine* the);
void indexUpdateNode(txMachine* the);
void indexWriteFileAux(txMachine* the);
void indexWriteFree(txMachine* the);

// xdbBtree page constructors: DefaultPage and DefaultOverflowPage share newDefaultPage.
void newDefaultPage(txMachine* the);
void newIntegerPage(txMachine* the);
void newNumberPage(txMachine* the);
void newStringPage(txMachine* the);
void newOverflowPage(txMachine* the);

// xdbBtree.sortingArray and xdbBtree.SortingArray
void sortingArrayCompare(txMachine* the);
void sortingArraySetValue(txMachine* the);
void newSortingArray(txMachine* the);

// The rank table of a sorting array object: its host data, or null when it has none. *length gets
// the number of ranks that lie within the block, never more than the block holds (identifiers at
// or beyond it have no key). For callers outside the index code, such as result sorting.
const int32_t* sortingArrayRanks(txMachine* the, txSlot array, int32_t* length);
