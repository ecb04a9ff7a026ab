// Host functions of the record store, as the host table binds them.
#pragma once

struct txMachine;

// xdbAtom.signatureIO
void signatureParse(txMachine* the);
void signatureSerialize(txMachine* the);

// xdbAtom.atom and xdbAtom.AtomFromFile
void atomGetID(txMachine* the);
void atomGetSize(txMachine* the);
void atomGetType(txMachine* the);
void atomRead(txMachine* the);
void atomSetID(txMachine* the);
void atomSetSize(txMachine* the);
void atomSetType(txMachine* the);
void atomSwap(txMachine* the);
void atomWrite(txMachine* the);
void AtomFromFile(txMachine* the);

// xdbAtom.atomFile
void atomFileClose(txMachine* the);
void atomFileCreate(txMachine* the);
void atomFileDeleteFile(txMachine* the);
void atomFileGetOffset(txMachine* the);
void atomFileGetSize(txMachine* the);
void atomFileOpen(txMachine* the);
void atomFileReadAtom(txMachine* the);
void atomFileReadData(txMachine* the);
void atomFileReadDataAt(txMachine* the);
void atomFileReadMolecule(txMachine* the);
void atomFileReadMoleculeSignature(txMachine* the);
void atomFileSetOffset(txMachine* the);
void atomFileSizeMolecule(txMachine* the);
void atomFileTruncate(txMachine* the);
void atomFileWriteAtom(txMachine* the);
void atomFileWriteData(txMachine* the);
void atomFileWriteDataAt(txMachine* the);
void atomFileWriteMolecule(txMachine* the);

// xdb record atoms: RawAtom and XmlAtom (constructors), makeObject of rawAtom and xmlAtom, and
// the one stub of the compressed kinds (RawZAtom, XmlZAtom and their makeObject)
void RawAtom(txMachine* the);
void XmlAtom(txMachine* the);
void rawAtomMakeObject(txMachine* the);
void xmlAtomMakeObject(txMachine* the);
// xdb.database._readRecordAt: a raw or XML record read and made without atom objects.
void databaseReadRecordAt(txMachine* the);
void compressedRecordNotImplemented(txMachine* the);

// The database file: xdb.freeAtom, xdb.freelist, xdb.secondaries, xdb.database, and
// getPlatformOrdering shared by xdb.primary and xdb.database
void freeAtomWrite(txMachine* the);
void freelistReadFreelist(txMachine* the);
void freelistWriteFreelist(txMachine* the);
void getPlatformOrdering(txMachine* the);
void secondariesReadIndex(txMachine* the);
void secondariesWriteIndex(txMachine* the);
void databaseReadDatabase(txMachine* the);
void databaseReadHead(txMachine* the);
void databaseScanHeads(txMachine* the);
void databaseCopyAtoms(txMachine* the);
void databaseWriteDatabase(txMachine* the);
