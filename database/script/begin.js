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
	integerIndex: 64,
	// Combinations and other constants of the application interface.
	defaultIndex: 0,
	caseSensitive: 18,     // forceSensitive + caseSensitiveIndex
	caseInsensitive: 16,   // forceSensitive alone
	littleEndian: 12,      // forceOrdering + littleEndianOrdering
	bigEndian: 8,          // forceOrdering alone
	defaultSize: 64,
	ascending: 1,
	descending: -1,
	record: {}
};
