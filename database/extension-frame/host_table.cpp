// The database extension's host table, in binding order (index = element of "@").
#include "database/extension-frame/host_table.h"

#include "database/btree/btree_host.h"
#include "database/results/results_host.h"
#include "database/store/store_host.h"

const HostEntry kHostTable[kHostTableSize] = {
    // xdbAtom.signatureIO
    {kHostFunction, 1, reinterpret_cast<void*>(signatureParse), "parse"},  // 0
    {kHostFunction, 1, reinterpret_cast<void*>(signatureSerialize), "serialize"},  // 1
    // xdbAtom.atom
    {kHostObject, 0, reinterpret_cast<void*>(releaseHostData), "atom"},  // 2
    {kHostFunction, 0, reinterpret_cast<void*>(atomGetID), "getID"},  // 3
    {kHostFunction, 0, reinterpret_cast<void*>(atomGetSize), "getSize"},  // 4
    {kHostFunction, 0, reinterpret_cast<void*>(atomGetType), "getType"},  // 5
    {kHostFunction, 1, reinterpret_cast<void*>(atomRead), "read"},  // 6
    {kHostFunction, 1, reinterpret_cast<void*>(atomSetID), "setID"},  // 7
    {kHostFunction, 1, reinterpret_cast<void*>(atomSetSize), "setSize"},  // 8
    {kHostFunction, 1, reinterpret_cast<void*>(atomSetType), "setType"},  // 9
    {kHostFunction, 1, reinterpret_cast<void*>(atomSwap), "swap"},  // 10
    {kHostFunction, 1, reinterpret_cast<void*>(atomWrite), "write"},  // 11
    // xdbAtom
    {kHostConstructor, 1, reinterpret_cast<void*>(AtomFromFile), "AtomFromFile"},  // 12
    // xdbAtom.atomFile
    {kHostFunction, 0, reinterpret_cast<void*>(atomFileClose), "close"},  // 13
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileCreate), "create"},  // 14
    {kHostFunction, 0, reinterpret_cast<void*>(atomFileDeleteFile), "deleteFile"},  // 15
    {kHostFunction, 0, reinterpret_cast<void*>(atomFileGetOffset), "getOffset"},  // 16
    {kHostFunction, 0, reinterpret_cast<void*>(atomFileGetSize), "getSize"},  // 17
    {kHostFunction, 2, reinterpret_cast<void*>(atomFileOpen), "open"},  // 18
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileReadAtom), "readAtom"},  // 19
    {kHostFunction, 2, reinterpret_cast<void*>(atomFileReadData), "readData"},  // 20
    {kHostFunction, 3, reinterpret_cast<void*>(atomFileReadDataAt), "readDataAt"},  // 21
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileReadMolecule), "readMolecule"},  // 22
    {kHostFunction, 0, reinterpret_cast<void*>(atomFileReadMoleculeSignature), "readMoleculeSignature"},  // 23
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileSetOffset), "setOffset"},  // 24
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileSizeMolecule), "sizeMolecule"},  // 25
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileTruncate), "truncate"},  // 26
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileWriteAtom), "writeAtom"},  // 27
    {kHostFunction, 2, reinterpret_cast<void*>(atomFileWriteData), "writeData"},  // 28
    {kHostFunction, 3, reinterpret_cast<void*>(atomFileWriteDataAt), "writeDataAt"},  // 29
    {kHostFunction, 1, reinterpret_cast<void*>(atomFileWriteMolecule), "writeMolecule"},  // 30
    // xdbBtree.defaultPage
    {kHostObject, 0, reinterpret_cast<void*>(releaseHostData), "defaultPage"},  // 31
    {kHostFunction, 1, reinterpret_cast<void*>(pageRead), "read"},  // 32
    {kHostFunction, 1, reinterpret_cast<void*>(pageWriteData), "writeData"},  // 33
    // xdbBtree.overflowPage
    {kHostFunction, 3, reinterpret_cast<void*>(overflowAddEntry), "addEntry"},  // 34
    {kHostFunction, 0, reinterpret_cast<void*>(overflowIsFull), "isFull"},  // 35
    {kHostFunction, 0, reinterpret_cast<void*>(overflowRemoveEntry), "removeEntry"},  // 36
    // xdbBtree.index
    {kHostFunction, 2, reinterpret_cast<void*>(indexBuildSortingNode), "buildSortingNode"},  // 37
    {kHostFunction, 1, reinterpret_cast<void*>(indexCalculatePageSize), "calculatePageSize"},  // 38
    {kHostFunction, 2, reinterpret_cast<void*>(indexCountNode), "countNode"},  // 39
    {kHostFunction, 2, reinterpret_cast<void*>(indexEachUpNode), "eachUpNode"},  // 40
    {kHostFunction, 3, reinterpret_cast<void*>(indexFilterSearchNode), "filterSearchNode"},  // 41
    {kHostFunction, 2, reinterpret_cast<void*>(indexInsert), "insert"},  // 42
    {kHostFunction, 3, reinterpret_cast<void*>(indexInsertNode), "insertNode"},  // 43
    {kHostFunction, 4, reinterpret_cast<void*>(indexPartialSearchNode), "partialSearchNode"},  // 44
    {kHostFunction, 0, reinterpret_cast<void*>(indexReadFile), "readFile"},  // 45
    {kHostFunction, 1, reinterpret_cast<void*>(indexReadFree), "readFree"},  // 46
    {kHostFunction, 1, reinterpret_cast<void*>(indexRemoveKey), "removeKey"},  // 47
    {kHostFunction, 3, reinterpret_cast<void*>(indexRemoveKeyID), "removeKeyID"},  // 48
    {kHostFunction, 2, reinterpret_cast<void*>(indexRemoveKeyNode), "removeKeyNode"},  // 49
    {kHostFunction, 3, reinterpret_cast<void*>(indexSearchLeft), "searchLeft"},  // 50
    {kHostFunction, 3, reinterpret_cast<void*>(indexSearchNode), "searchNode"},  // 51
    {kHostFunction, 3, reinterpret_cast<void*>(indexSearchRight), "searchRight"},  // 52
    {kHostFunction, 3, reinterpret_cast<void*>(indexSplitNode), "splitNode"},  // 53
    {kHostFunction, 1, reinterpret_cast<void*>(indexStatsNode), "statsNode"},  // 54
    {kHostFunction, 3, reinterpret_cast<void*>(indexUpdateNode), "updateNode"},  // 55
    {kHostFunction, 0, reinterpret_cast<void*>(indexWriteFileAux), "writeFileAux"},  // 56
    {kHostFunction, 2, reinterpret_cast<void*>(indexWriteFree), "writeFree"},  // 57
    // xdbBtree page constructors
    {kHostConstructor, 2, reinterpret_cast<void*>(newDefaultPage), "DefaultPage"},  // 58
    {kHostConstructor, 2, reinterpret_cast<void*>(newDefaultPage), "DefaultOverflowPage"},  // 59
    {kHostConstructor, 4, reinterpret_cast<void*>(newIntegerPage), "IntegerPage"},  // 60
    {kHostConstructor, 4, reinterpret_cast<void*>(newNumberPage), "NumberPage"},  // 61
    {kHostConstructor, 5, reinterpret_cast<void*>(newStringPage), "StringPage"},  // 62
    {kHostConstructor, 3, reinterpret_cast<void*>(newOverflowPage), "OverflowPage"},  // 63
    // xdbBtree.sortingArray
    {kHostObject, 0, reinterpret_cast<void*>(releaseHostData), "sortingArray"},  // 64
    {kHostFunction, 2, reinterpret_cast<void*>(sortingArrayCompare), "compare"},  // 65
    {kHostFunction, 2, reinterpret_cast<void*>(sortingArraySetValue), "setValue"},  // 66
    {kHostConstructor, 1, reinterpret_cast<void*>(newSortingArray), "SortingArray"},  // 67
    // xdb record atoms
    {kHostFunction, 1, reinterpret_cast<void*>(rawAtomMakeObject), "makeObject"},  // 68
    {kHostConstructor, 2, reinterpret_cast<void*>(RawAtom), "RawAtom"},  // 69
    {kHostFunction, 1, reinterpret_cast<void*>(compressedRecordNotImplemented), "makeObject"},  // 70
    {kHostConstructor, 2, reinterpret_cast<void*>(compressedRecordNotImplemented), "RawZAtom"},  // 71
    {kHostFunction, 1, reinterpret_cast<void*>(xmlAtomMakeObject), "makeObject"},  // 72
    {kHostConstructor, 2, reinterpret_cast<void*>(XmlAtom), "XmlAtom"},  // 73
    {kHostFunction, 1, reinterpret_cast<void*>(compressedRecordNotImplemented), "makeObject"},  // 74
    {kHostConstructor, 2, reinterpret_cast<void*>(compressedRecordNotImplemented), "XmlZAtom"},  // 75
    // xdb database file
    {kHostFunction, 1, reinterpret_cast<void*>(freeAtomWrite), "write"},  // 76
    {kHostFunction, 1, reinterpret_cast<void*>(freelistReadFreelist), "readFreelist"},  // 77
    {kHostFunction, 1, reinterpret_cast<void*>(freelistWriteFreelist), "writeFreelist"},  // 78
    {kHostFunction, 0, reinterpret_cast<void*>(getPlatformOrdering), "getPlatformOrdering"},  // 79
    {kHostFunction, 1, reinterpret_cast<void*>(secondariesReadIndex), "readIndex"},  // 80
    {kHostFunction, 3, reinterpret_cast<void*>(secondariesWriteIndex), "writeIndex"},  // 81
    {kHostFunction, 0, reinterpret_cast<void*>(getPlatformOrdering), "getPlatformOrdering"},  // 82
    {kHostFunction, 0, reinterpret_cast<void*>(databaseReadDatabase), "readDatabase"},  // 83
    {kHostFunction, 0, reinterpret_cast<void*>(databaseReadHead), "readHead"},  // 84
    {kHostFunction, 0, reinterpret_cast<void*>(databaseWriteDatabase), "writeDatabase"},  // 85
    // xdb.result
    {kHostObject, 0, reinterpret_cast<void*>(releaseHostData), "_content"},  // 86
    {kHostFunction, 1, reinterpret_cast<void*>(contentGetAt), "getAt"},  // 87
    {kHostFunction, 0, reinterpret_cast<void*>(contentReverse), "reverse"},  // 88
    {kHostFunction, 1, reinterpret_cast<void*>(contentSort), "sort"},  // 89
    {kHostConstructor, 1, reinterpret_cast<void*>(contentConstruct), "_Content"},  // 90
    {kHostObject, 0, reinterpret_cast<void*>(releaseBitmap), "_result"},  // 91
    {kHostFunction, 1, reinterpret_cast<void*>(bitmapAdjust), "adjust"},  // 92
    {kHostFunction, 0, reinterpret_cast<void*>(bitmapClose), "close"},  // 93
    {kHostConstructor, 0, reinterpret_cast<void*>(resultBitmapConstruct), "_Result"},  // 94
    {kHostObject, 0, reinterpret_cast<void*>(releaseBitmap), "_bitmap"},  // 95
    {kHostFunction, 1, reinterpret_cast<void*>(bitmapAdjust), "adjust"},  // 96
    {kHostFunction, 0, reinterpret_cast<void*>(bitmapClose), "close"},  // 97
    {kHostFunction, 0, reinterpret_cast<void*>(bitmapFlush), "flush"},  // 98
    {kHostConstructor, 2, reinterpret_cast<void*>(fileBitmapConstruct), "_Bitmap"},  // 99
    {kHostFunction, 1, reinterpret_cast<void*>(resultAddID), "addID"},  // 100
    {kHostFunction, 2, reinterpret_cast<void*>(resultAnd), "_and"},  // 101
    {kHostFunction, 1, reinterpret_cast<void*>(resultBuildAux), "buildAux"},  // 102
    {kHostFunction, 0, reinterpret_cast<void*>(resultCount), "count"},  // 103
    {kHostFunction, 1, reinterpret_cast<void*>(resultNot), "_not"},  // 104
    {kHostFunction, 2, reinterpret_cast<void*>(resultOr), "_or"},  // 105
    {kHostFunction, 1, reinterpret_cast<void*>(resultRemoveID), "removeID"},  // 106
    {kHostFunction, 2, reinterpret_cast<void*>(resultSort), "sort"},  // 107
    {kHostFunction, 1, reinterpret_cast<void*>(resultTestID), "testID"},  // 108
    {kHostFunction, 1, reinterpret_cast<void*>(resultUnique), "unique"},  // 109
};
