// The database's script objects: xdbAtom (atoms and atom files), xdbBtree (B-tree indexes) and
// xdb (records, database, indexes, result sets). Each file of this folder adds to them.
var xdbAtom = {};
var xdbBtree = {};
var xdb = {
	// Database and index flags, combined as bit sets.
	compress: 1,
	uniqueIndex: 1,
	caseSensitiveIndex: 2,
	littleEndianOrdering: 4,
	forceOrdering: 8,
	forceSensitive: 16,
	numberIndex: 32,
	integerIndex: 64
};
