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
    {kHostNotBuilt, 0, nullptr, "defaultPage"},  // 31
    {kHostNotBuilt, 1, nullptr, "read"},  // 32
    {kHostNotBuilt, 1, nullptr, "writeData"},  // 33
    // xdbBtree.overflowPage
    {kHostNotBuilt, 3, nullptr, "addEntry"},  // 34
    {kHostNotBuilt, 0, nullptr, "isFull"},  // 35
    {kHostNotBuilt, 0, nullptr, "removeEntry"},  // 36
    // xdbBtree.index
    {kHostNotBuilt, 2, nullptr, "buildSortingNode"},  // 37
    {kHostNotBuilt, 1, nullptr, "calculatePageSize"},  // 38
    {kHostNotBuilt, 2, nullptr, "countNode"},  // 39
    {kHostNotBuilt, 2, nullptr, "eachUpNode"},  // 40
    {kHostNotBuilt, 3, nullptr, "filterSearchNode"},  // 41
    {kHostNotBuilt, 2, nullptr, "insert"},  // 42
    {kHostNotBuilt, 3, nullptr, "insertNode"},  // 43
    {kHostNotBuilt, 4, nullptr, "partialSearchNode"},  // 44
    {kHostNotBuilt, 0, nullptr, "readFile"},  // 45
    {kHostNotBuilt, 1, nullptr, "readFree"},  // 46
    {kHostNotBuilt, 1, nullptr, "removeKey"},  // 47
    {kHostNotBuilt, 3, nullptr, "removeKeyID"},  // 48
    {kHostNotBuilt, 2, nullptr, "removeKeyNode"},  // 49
    {kHostNotBuilt, 3, nullptr, "searchLeft"},  // 50
    {kHostNotBuilt, 3, nullptr, "searchNode"},  // 51
    {kHostNotBuilt, 3, nullptr, "searchRight"},  // 52
    {kHostNotBuilt, 3, nullptr, "splitNode"},  // 53
    {kHostNotBuilt, 1, nullptr, "statsNode"},  // 54
    {kHostNotBuilt, 3, nullptr, "updateNode"},  // 55
    {kHostNotBuilt, 0, nullptr, "writeFileAux"},  // 56
    {kHostNotBuilt, 2, nullptr, "writeFree"},  // 57
    // xdbBtree page constructors
    {kHostNotBuilt, 2, nullptr, "DefaultPage"},  // 58
    {kHostNotBuilt, 2, nullptr, "DefaultOverflowPage"},  // 59
    {kHostNotBuilt, 4, nullptr, "IntegerPage"},  // 60
    {kHostNotBuilt, 4, nullptr, "NumberPage"},  // 61
    {kHostNotBuilt, 5, nullptr, "StringPage"},  // 62
    {kHostNotBuilt, 3, nullptr, "OverflowPage"},  // 63
    // xdbBtree.sortingArray
    {kHostNotBuilt, 0, nullptr, "sortingArray"},  // 64
    {kHostNotBuilt, 2, nullptr, "compare"},  // 65
    {kHostNotBuilt, 2, nullptr, "setValue"},  // 66
    {kHostNotBuilt, 1, nullptr, "SortingArray"},  // 67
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
    {kHostNotBuilt, 0, nullptr, "_content"},  // 86
    {kHostNotBuilt, 1, nullptr, "getAt"},  // 87
    {kHostNotBuilt, 0, nullptr, "reverse"},  // 88
    {kHostNotBuilt, 1, nullptr, "sort"},  // 89
    {kHostNotBuilt, 1, nullptr, "_Content"},  // 90
    {kHostNotBuilt, 0, nullptr, "_result"},  // 91
    {kHostNotBuilt, 1, nullptr, "adjust"},  // 92
    {kHostNotBuilt, 0, nullptr, "close"},  // 93
    {kHostNotBuilt, 0, nullptr, "_Result"},  // 94
    {kHostNotBuilt, 0, nullptr, "_bitmap"},  // 95
    {kHostNotBuilt, 1, nullptr, "adjust"},  // 96
    {kHostNotBuilt, 0, nullptr, "close"},  // 97
    {kHostNotBuilt, 0, nullptr, "flush"},  // 98
    {kHostNotBuilt, 2, nullptr, "_Bitmap"},  // 99
    {kHostNotBuilt, 1, nullptr, "addID"},  // 100
    {kHostNotBuilt, 2, nullptr, "_and"},  // 101
    {kHostNotBuilt, 1, nullptr, "buildAux"},  // 102
    {kHostNotBuilt, 0, nullptr, "count"},  // 103
    {kHostNotBuilt, 1, nullptr, "_not"},  // 104
    {kHostNotBuilt, 2, nullptr, "_or"},  // 105
    {kHostNotBuilt, 1, nullptr, "removeID"},  // 106
    {kHostNotBuilt, 2, nullptr, "sort"},  // 107
    {kHostNotBuilt, 1, nullptr, "testID"},  // 108
    {kHostNotBuilt, 1, nullptr, "unique"},  // 109
};
