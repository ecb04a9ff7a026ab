// The database extension's host table, in binding order (index = element of "@"), each row with
// the path where the program stores it.
#include "database/extension-frame/host_table.h"

#include <iterator>

#include "database/btree/btree_host.h"
#include "database/results/results_host.h"
#include "database/store/store_host.h"

// Row i becomes element i of "@" and is also stored under its path, so a row's position is part of
// what the program relies on: inserting or moving a row renumbers every later element. Order is by
// index, not by path: xdbBtree.index.rangeSearchNode is element 110, after the result rows. The
// count is the function's declared length, not a limit on arguments, and its name is the path's
// last part, so readDataAt gets length 3. hostObject rows take the destructor for their host data:
// releaseBitmap for the two bitmap objects, and releaseHostData, which disposes the block, for the
// rest.
constexpr HostTableRow kHostTable[] = {
    // xdbAtom.signatureIO
    hostFunction("xdbAtom.signatureIO.parse", 1, signatureParse),                              // 0
    hostFunction("xdbAtom.signatureIO.serialize", 1, signatureSerialize),                      // 1
    // xdbAtom.atom
    hostObject("xdbAtom.atom", releaseHostData),                                               // 2
    hostFunction("xdbAtom.atom.getID", 0, atomGetID),                                          // 3
    hostFunction("xdbAtom.atom.getSize", 0, atomGetSize),                                      // 4
    hostFunction("xdbAtom.atom.getType", 0, atomGetType),                                      // 5
    hostFunction("xdbAtom.atom.read", 1, atomRead),                                            // 6
    hostFunction("xdbAtom.atom.setID", 1, atomSetID),                                          // 7
    hostFunction("xdbAtom.atom.setSize", 1, atomSetSize),                                      // 8
    hostFunction("xdbAtom.atom.setType", 1, atomSetType),                                      // 9
    hostFunction("xdbAtom.atom.swap", 1, atomSwap),                                            // 10
    hostFunction("xdbAtom.atom.write", 1, atomWrite),                                          // 11
    // xdbAtom
    hostConstructor("xdbAtom.AtomFromFile", 1, AtomFromFile),                                  // 12
    // xdbAtom.atomFile
    hostFunction("xdbAtom.atomFile.close", 0, atomFileClose),                                  // 13
    hostFunction("xdbAtom.atomFile.create", 1, atomFileCreate),                                // 14
    hostFunction("xdbAtom.atomFile.deleteFile", 0, atomFileDeleteFile),                        // 15
    hostFunction("xdbAtom.atomFile.getOffset", 0, atomFileGetOffset),                          // 16
    hostFunction("xdbAtom.atomFile.getSize", 0, atomFileGetSize),                              // 17
    hostFunction("xdbAtom.atomFile.open", 2, atomFileOpen),                                    // 18
    hostFunction("xdbAtom.atomFile.readAtom", 1, atomFileReadAtom),                            // 19
    hostFunction("xdbAtom.atomFile.readData", 2, atomFileReadData),                            // 20
    hostFunction("xdbAtom.atomFile.readDataAt", 3, atomFileReadDataAt),                        // 21
    hostFunction("xdbAtom.atomFile.readMolecule", 1, atomFileReadMolecule),                    // 22
    hostFunction("xdbAtom.atomFile.readMoleculeSignature", 0, atomFileReadMoleculeSignature),  // 23
    hostFunction("xdbAtom.atomFile.setOffset", 1, atomFileSetOffset),                          // 24
    hostFunction("xdbAtom.atomFile.sizeMolecule", 1, atomFileSizeMolecule),                    // 25
    hostFunction("xdbAtom.atomFile.truncate", 1, atomFileTruncate),                            // 26
    hostFunction("xdbAtom.atomFile.writeAtom", 1, atomFileWriteAtom),                          // 27
    hostFunction("xdbAtom.atomFile.writeData", 2, atomFileWriteData),                          // 28
    hostFunction("xdbAtom.atomFile.writeDataAt", 3, atomFileWriteDataAt),                      // 29
    hostFunction("xdbAtom.atomFile.writeMolecule", 1, atomFileWriteMolecule),                  // 30
    // xdbBtree.defaultPage
    hostObject("xdbBtree.defaultPage", releaseHostData),                                       // 31
    hostFunction("xdbBtree.defaultPage.read", 1, pageRead),                                    // 32
    hostFunction("xdbBtree.defaultPage.writeData", 1, pageWriteData),                          // 33
    // xdbBtree.overflowPage
    hostFunction("xdbBtree.overflowPage.addEntry", 3, overflowAddEntry),                       // 34
    hostFunction("xdbBtree.overflowPage.isFull", 0, overflowIsFull),                           // 35
    hostFunction("xdbBtree.overflowPage.removeEntry", 0, overflowRemoveEntry),                 // 36
    // xdbBtree.index
    hostFunction("xdbBtree.index.buildSortingNode", 2, indexBuildSortingNode),                 // 37
    hostFunction("xdbBtree.index.calculatePageSize", 1, indexCalculatePageSize),               // 38
    hostFunction("xdbBtree.index.countNode", 2, indexCountNode),                               // 39
    hostFunction("xdbBtree.index.eachUpNode", 2, indexEachUpNode),                             // 40
    hostFunction("xdbBtree.index.filterSearchNode", 3, indexFilterSearchNode),                 // 41
    hostFunction("xdbBtree.index.insert", 2, indexInsert),                                     // 42
    hostFunction("xdbBtree.index.insertNode", 3, indexInsertNode),                             // 43
    hostFunction("xdbBtree.index.partialSearchNode", 4, indexPartialSearchNode),               // 44
    hostFunction("xdbBtree.index.readFile", 0, indexReadFile),                                 // 45
    hostFunction("xdbBtree.index.readFree", 1, indexReadFree),                                 // 46
    hostFunction("xdbBtree.index.removeKey", 1, indexRemoveKey),                               // 47
    hostFunction("xdbBtree.index.removeKeyID", 3, indexRemoveKeyID),                           // 48
    hostFunction("xdbBtree.index.removeKeyNode", 2, indexRemoveKeyNode),                       // 49
    hostFunction("xdbBtree.index.searchLeft", 3, indexSearchLeft),                             // 50
    hostFunction("xdbBtree.index.searchNode", 3, indexSearchNode),                             // 51
    hostFunction("xdbBtree.index.searchRight", 3, indexSearchRight),                           // 52
    hostFunction("xdbBtree.index.splitNode", 3, indexSplitNode),                               // 53
    hostFunction("xdbBtree.index.statsNode", 1, indexStatsNode),                               // 54
    hostFunction("xdbBtree.index.updateNode", 3, indexUpdateNode),                             // 55
    hostFunction("xdbBtree.index.writeFileAux", 0, indexWriteFileAux),                         // 56
    hostFunction("xdbBtree.index.writeFree", 2, indexWriteFree),                               // 57
    // xdbBtree page constructors
    hostConstructor("xdbBtree.DefaultPage", 2, newDefaultPage),                                // 58
    hostConstructor("xdbBtree.DefaultOverflowPage", 2, newDefaultPage),                        // 59
    hostConstructor("xdbBtree.IntegerPage", 4, newIntegerPage),                                // 60
    hostConstructor("xdbBtree.NumberPage", 4, newNumberPage),                                  // 61
    hostConstructor("xdbBtree.StringPage", 5, newStringPage),                                  // 62
    hostConstructor("xdbBtree.OverflowPage", 3, newOverflowPage),                              // 63
    // xdbBtree.sortingArray
    hostObject("xdbBtree.sortingArray", releaseHostData),                                      // 64
    hostFunction("xdbBtree.sortingArray.compare", 2, sortingArrayCompare),                     // 65
    hostFunction("xdbBtree.sortingArray.setValue", 2, sortingArraySetValue),                   // 66
    hostConstructor("xdbBtree.SortingArray", 1, newSortingArray),                              // 67
    // xdb record atoms
    hostFunction("xdb.rawAtom.makeObject", 1, rawAtomMakeObject),                              // 68
    hostConstructor("xdb.RawAtom", 2, RawAtom),                                                // 69
    hostFunction("xdb.rawZAtom.makeObject", 1, compressedRecordNotImplemented),                // 70
    hostConstructor("xdb.RawZAtom", 2, compressedRecordNotImplemented),                        // 71
    hostFunction("xdb.xmlAtom.makeObject", 1, xmlAtomMakeObject),                              // 72
    hostConstructor("xdb.XmlAtom", 2, XmlAtom),                                                // 73
    hostFunction("xdb.xmlZAtom.makeObject", 1, compressedRecordNotImplemented),                // 74
    hostConstructor("xdb.XmlZAtom", 2, compressedRecordNotImplemented),                        // 75
    // xdb database file
    hostFunction("xdb.freeAtom.write", 1, freeAtomWrite),                                      // 76
    hostFunction("xdb.freelist.readFreelist", 1, freelistReadFreelist),                        // 77
    hostFunction("xdb.freelist.writeFreelist", 1, freelistWriteFreelist),                      // 78
    hostFunction("xdb.primary.getPlatformOrdering", 0, getPlatformOrdering),                   // 79
    hostFunction("xdb.secondaries.readIndex", 1, secondariesReadIndex),                        // 80
    hostFunction("xdb.secondaries.writeIndex", 3, secondariesWriteIndex),                      // 81
    hostFunction("xdb.database.getPlatformOrdering", 0, getPlatformOrdering),                  // 82
    hostFunction("xdb.database.readDatabase", 0, databaseReadDatabase),                        // 83
    hostFunction("xdb.database.readHead", 0, databaseReadHead),                                // 84
    hostFunction("xdb.database.writeDatabase", 0, databaseWriteDatabase),                      // 85
    // xdb.result
    hostObject("xdb.result._content", releaseHostData),                                        // 86
    hostFunction("xdb.result._content.getAt", 1, contentGetAt),                                // 87
    hostFunction("xdb.result._content.reverse", 0, contentReverse),                            // 88
    hostFunction("xdb.result._content.sort", 1, contentSort),                                  // 89
    hostConstructor("xdb.result._Content", 1, contentConstruct),                               // 90
    hostObject("xdb.result._result", releaseBitmap),                                           // 91
    hostFunction("xdb.result._result.adjust", 1, bitmapAdjust),                                // 92
    hostFunction("xdb.result._result.close", 0, bitmapClose),                                  // 93
    hostConstructor("xdb.result._Result", 0, resultBitmapConstruct),                           // 94
    hostObject("xdb.result._bitmap", releaseBitmap),                                           // 95
    hostFunction("xdb.result._bitmap.adjust", 1, bitmapAdjust),                                // 96
    hostFunction("xdb.result._bitmap.close", 0, bitmapClose),                                  // 97
    hostFunction("xdb.result._bitmap.flush", 0, bitmapFlush),                                  // 98
    hostConstructor("xdb.result._Bitmap", 2, fileBitmapConstruct),                             // 99
    hostFunction("xdb.result.addID", 1, resultAddID),                                          // 100
    hostFunction("xdb.result._and", 2, resultAnd),                                             // 101
    hostFunction("xdb.result.buildAux", 1, resultBuildAux),                                    // 102
    hostFunction("xdb.result.count", 0, resultCount),                                          // 103
    hostFunction("xdb.result._not", 1, resultNot),                                             // 104
    hostFunction("xdb.result._or", 2, resultOr),                                               // 105
    hostFunction("xdb.result.removeID", 1, resultRemoveID),                                    // 106
    hostFunction("xdb.result.sort", 2, resultSort),                                            // 107
    hostFunction("xdb.result.testID", 1, resultTestID),                                        // 108
    hostFunction("xdb.result.unique", 1, resultUnique),                                        // 109
    hostFunction("xdbBtree.index.rangeSearchNode", 4, indexRangeSearchNode),                   // 110
    // xdbBtree.index, stored by indexes.js
    hostFunction("xdbBtree.index.bulkBuild", 2, indexBulkBuild),                               // 111
    // xdb.database, stored by database_file.js
    hostFunction("xdb.database._readRecordAt", 2, databaseReadRecordAt),                       // 112
    hostFunction("xdb.database._scanHeads", 2, databaseScanHeads),                             // 113
    hostFunction("xdb.database._copyAtoms", 2, databaseCopyAtoms),                             // 114
    // xdbBtree.index, stored by btree.js
    hostFunction("xdbBtree.index._addKeysTo", 2, indexAddKeysTo),                              // 115
    hostFunction("xdbBtree.index._searchEach", 1, indexSearchEach),                            // 116
};

// kHostTableSize is the count buildStrandel hands to buildHostContainer, which reads exactly that
// many rows. This check stops the build when the table and the size disagree, instead of leaving
// trailing rows unbuilt or reading past the last row. With the rows listed here the size must be
// 117, one more than the last index.
static_assert(std::size(kHostTable) == kHostTableSize, "the host table has one row per entry");
// Checked at compile time over every row. Two rows under one path would leave that path of "@"
// naming only one of their values, while both indexes kept their own. Only the paths must differ.
// A callback may serve several rows: getPlatformOrdering serves xdb.primary and xdb.database,
// newDefaultPage serves both default page constructors, bitmapAdjust and bitmapClose serve _result
// and _bitmap, and compressedRecordNotImplemented serves the four compressed record rows. Each of
// these is reached under its own path.
static_assert(pathsAreUnique(kHostTable), "every row is stored under a path of its own");
