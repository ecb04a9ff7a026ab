// Index objects for the B-tree suites and benchmarks: one kind per key kind, as the database's
// index kinds make them, with parameters given per test.
var btreeKinds = {
	integer: function (theOffset) {
		return new xdbBtree.IntegerPage(theOffset, this.pageSize, this.pageEntries, this.flags);
	},
	number: function (theOffset) {
		return new xdbBtree.NumberPage(theOffset, this.pageSize, this.pageEntries, this.flags);
	},
	string: function (theOffset) {
		return new xdbBtree.StringPage(theOffset, this.pageSize, this.pageEntries, this.flags, this.keySize);
	}
};
var btreeKeySizes = { integer: 4, number: 8, string: 64 };

// A new index object of `theKind` ("integer", "number", "string"); theParameters may set flags,
// keySize, defaultSize, pageEntries, overflowEntries and cacheSize.
function makeTestIndex(theKind, theParameters) {
	var anIndex = Object.create(xdbBtree.index);
	anIndex.makePage = btreeKinds[theKind];
	anIndex.keySize = btreeKeySizes[theKind];
	anIndex.flags = 0;
	for (var aName in theParameters)
		anIndex[aName] = theParameters[aName];
	return anIndex;
}

// A result set stand-in that records the identifiers added to it, in order.
function IdList() {
	this.ids = [];
}
IdList.prototype.addID = function (theID) {
	this.ids.push(theID);
};
