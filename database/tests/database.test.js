// The database object: files, records, indexes, searches, repair and compaction.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

var S = xdbAtom.signatureIO;

function word(bytes, at) {
	return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

function fileBytes(path) {
	return bytesOf(FileSystem.readChunk(path));
}

function library(db) {
	var books = [
		new Book("The Hobbit", 1937, 12.5, ["hobbit", "dragon"]),
		new Book("Dune", 1965, 9.99, ["desert", "spice"]),
		new Book("the hobbit", 1999, 3.25, ["hobbit"]),
		new Book("Emma", 1815, 5, ["marriage"]),
		new Book("Abc", 1965, 7, [])
	];
	return books.map(function (b) { return db.insertRecord(b); });
}

function declareAll(db) {
	db.createIndex("byTitle", xdb.defaultIndex);
	db.createIndex("byYear", xdb.integerIndex);
	db.createIndex("byPrice", xdb.numberIndex);
	db.createIndex("byWord", xdb.defaultIndex);
}

test("a new database closed at once is the smallest complete file", function () {
	var db = newDatabase();
	var path = db.path;
	db.close();
	var bytes = fileBytes(path + ".xdb");
	assertEqual(bytes.length, 40);
	assertDeepEqual([word(bytes, 0), word(bytes, 4)], [8, S.parse("DAT*") >>> 0], "data molecule");
	assertDeepEqual([word(bytes, 8), word(bytes, 12), word(bytes, 20)], [16, S.parse("XDB@") >>> 0, 1], "head");
	assertDeepEqual([word(bytes, 24), word(bytes, 28)], [8, S.parse("2DX*") >>> 0], "index table");
	assertDeepEqual([word(bytes, 32), word(bytes, 36)], [8, S.parse("FRL@") >>> 0], "free list");
	assert(FileSystem.getFileInfo(path + ".xdi"), "primary index file");
	assert(new xdb.Database().exist(path), "exist");
	assertEqual(new xdb.Database().exist(path + "-none"), undefined);
});

test("identifiers are handed out from 1 and never given back", function () {
	var db = newDatabase();
	assertEqual(db.insertRecord(new Book("a", 1, 1)), 1);
	assertEqual(db.insertRecord(new Book("b", 2, 2)), 2);
	assertEqual(db.deleteRecord(2).title, "b");
	assertEqual(db.insertRecord(new Book("c", 3, 3)), 3);
	assertEqual(db.count(), 2);
	db.close();
});

test("records of both kinds read back as stored, also after reopening", function () {
	var db = newDatabase();
	var bytes = new Uint8Array([0, 1, 2, 250, 255]);
	var dataID = db.insertRecord(new Chunk(bytes));
	var bookID = db.insertRecord(new Book("Été", 2001, -0.5, ["é"]));
	var plainID = db.insertRecord({ a: [1, "two", null], d: new Date(86400000) });
	for (var pass = 0; pass < 2; pass++) {
		var chunk = db.getRecord(dataID);
		assert(chunk instanceof Chunk, "data record is a Chunk");
		assertDeepEqual(bytesOf(chunk), Array.from(bytes));
		var book = db.getRecord(bookID);
		assertEqual(Object.getPrototypeOf(book), Book.prototype, "prototype restored by the grammar");
		assertEqual(book.title, "Été");
		assertEqual(book.price, -0.5);
		assertDeepEqual(db.getRecord(plainID), { a: [1, "two", null], d: new Date(86400000) });
		db = reopen(db);
	}
	assertEqual(db.getRecord(99), undefined);
	db.close();
});

test("deleting or updating an unknown identifier changes nothing", function () {
	var db = newDatabase();
	db.insertRecord(new Book("a", 1, 1));
	db.flush();
	assertEqual(db.deleteRecord(42), undefined);
	assertEqual(db.changes, 0);
	db.nextID = 5;
	assertThrows(function () { db.updateRecord(100, new Book("x", 1, 1)); }, /no record 100/);
	assertEqual(db.nextID, 5);
	assertEqual(db.changes, 0);
	assertEqual(db.getRecord(100), undefined);
	db.close();
});

test("updates keep the identifier and reuse freed space first", function () {
	var db = newDatabase();
	var a = db.insertRecord(new Book("aaaa", 1, 1));
	var b = db.insertRecord(new Book("bbbb", 2, 2));
	db.updateRecord(a, new Book("a much longer title than before", 1, 1));
	assertEqual(db.getRecord(a).title, "a much longer title than before");
	assertEqual(db.getRecord(b).title, "bbbb");
	var sizeBefore = db.dataSize;
	db.insertRecord(new Book("cccc", 3, 3));
	assertEqual(db.dataSize, sizeBefore, "the freed atom of the first version was reused");
	db.updateRecord(b, new Chunk("now data"));
	assertEqual(db.getRecord(b).toString(), "now data");
	db.close();
});

test("count by index counts entries or distinct keys; undeclared names count 0", function () {
	var db = newDatabase();
	library(db);
	declareAll(db);
	assertEqual(db.count(), 5);
	assertEqual(db.count("byYear"), 5);
	assertEqual(db.count("byYear", true), 4, "1965 twice");
	assertEqual(db.count("byTitle", true), 4, "case-insensitive: the hobbit twice");
	assertEqual(db.count("byWord"), 6);
	assertEqual(db.count("nothing"), 0);
	db.close();
});

test("searches by a declared index", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	var cases = [
		["byTitle", "THE HOBBIT", [ids[0], ids[2]]],
		["byTitle", /^d/, [ids[1]]],
		["byTitle", function (key) { return key.length == 4; }, [ids[1], ids[3]]],
		["byTitle", undefined, ids],
		["byTitle", null, ids],
		["byYear", 1965, [ids[1], ids[4]]],
		["byYear", function (key) { return key < 1900; }, [ids[3]]],
		["byPrice", 9.99, [ids[1]]],
		["byPrice", function (key) { return key >= 7; }, [ids[0], ids[1], ids[4]]],
		["byWord", "hobbit", [ids[0], ids[2]]],
		["byWord", "nothing", []],
		[undefined, "anything", ids]
	];
	cases.forEach(function (c) {
		assertDeepEqual(sorted(idsOf(db.search(c[0], c[1]))), sorted(c[2]), "search " + c[0] + " " + c[1]);
	});
	assertDeepEqual(sorted(idsOf(db.search())), ids, "search() returns every record");
	db.close();
});

test("full scans by an undeclared record method", function () {
	var db = newDatabase();
	var ids = library(db);
	var cases = [
		["byTitle", "the HOBBIT", [ids[0], ids[2]]],
		["byYear", 1965, [ids[1], ids[4]]],
		["byTitle", /^dun/, [ids[1]]],
		["byTitle", function (key) { return key == "emma"; }, [ids[3]]],
		["byWord", 0, [ids[0], ids[1], ids[2], ids[3]]],
		["byWord", "", [ids[0], ids[1], ids[2], ids[3]]],
		["noSuchMethod", "x", []]
	];
	cases.forEach(function (c) {
		assertDeepEqual(sorted(idsOf(db.search(c[0], c[1]))), sorted(c[2]), "scan " + c[0] + " " + c[1]);
	});
	db.close();
});

test("a full scan whose predicate throws restores the primary index", function () {
	var db = newDatabase();
	library(db);
	var handle = db.primary.handle;
	assertThrows(function () {
		db.search("byTitle", function () { throw new Error("predicate failed"); });
	}, /predicate failed/);
	assertEqual(db.primary.handle, handle);
	assertEqual(db.primary.searchValue, undefined);
	assertEqual(db.primary.searchResult, undefined);
	assertEqual(db.search("byTitle", "emma").count(), 1, "the next scan works");
	db.close();
});

test("case-sensitive indexes keep the case of their keys", function () {
	var db = newDatabase();
	var ids = library(db);
	db.createIndex("byTitle", xdb.caseSensitive);
	assertDeepEqual(idsOf(db.search("byTitle", "The Hobbit")), [ids[0]]);
	assertDeepEqual(idsOf(db.search("byTitle", "the hobbit")), [ids[2]]);
	db.close();
	var sensitive = newDatabase(xdb.caseSensitiveIndex);
	ids = library(sensitive);
	sensitive.createIndex("byTitle");
	assertDeepEqual(idsOf(sensitive.search("byTitle", "the hobbit")), [ids[2]], "database default");
	sensitive.createIndex("byTitle", xdb.caseInsensitive);
	assertEqual(sensitive.search("byTitle", "the hobbit").count(), 2, "forced insensitive");
	sensitive.close();
});

test("prefix searches", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	assertDeepEqual(sorted(idsOf(db.partialSearch("byTitle", "THE"))), [ids[0], ids[2]]);
	assertDeepEqual(idsOf(db.partialSearch("byTitle", "du")), [ids[1]]);
	assertEqual(db.partialSearch("byYear", "19").count(), 0, "integer index");
	assertEqual(db.partialSearch("none", "a").count(), 0, "undeclared");
	db.close();
});

test("range searches: [low, high) of a declared index, bounds folded and type-checked", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	var cases = [
		["byYear", 1937, 1966, [ids[0], ids[1], ids[4]]],
		["byYear", 1965, 1965, []],
		["byYear", 1966, 1937, []],
		["byYear", undefined, 1937, [ids[3]]],
		["byYear", 1965, null, [ids[1], ids[2], ids[4]]],
		["byPrice", 5, 9.99, [ids[3], ids[4]]],
		["byPrice", 3.25, 5, [ids[2]]],
		["byTitle", "DU", "EZ", [ids[1], ids[3]], "bounds folded like the keys"],
		["byTitle", "the hobbit", undefined, [ids[0], ids[2]]],
		["none", 1, 2, [], "undeclared"]
	];
	cases.forEach(function (theCase) {
		assertDeepEqual(sorted(idsOf(db.rangeSearch(theCase[0], theCase[1], theCase[2]))), theCase[3],
			theCase[4] || theCase[0] + " [" + theCase[1] + ", " + theCase[2] + ")");
	});
	var e = assertThrows(function () { db.rangeSearch("byYear", "1937", 2000); });
	assert(e instanceof TypeError, "a TypeError: " + e);
	assertEqual(e.message, "rangeSearch: index byYear takes number bounds, not a string");
	db.close();
});

test("a result set whose addID or invalidate is replaced sees every identifier of every search and unique", function () {
	var db = newDatabase();
	declareAll(db);
	db.createIndex("byYearOnce", xdb.integerIndex | xdb.uniqueIndex);
	Book.prototype.byYearOnce = Book.prototype.byYear;
	// Fifty records of one title and year: a list longer than an entry's inline slots.
	for (var i = 0; i < 50; i++)
		db.insertRecord(new Book(i % 2 ? "Same" : "same", 2000, i, ["w" + i % 3]));
	library(db);
	var searches = [
		function () { return db.search("byTitle", "SAME"); },
		function () { return db.search("byYear", 2000); },
		function () { return db.search("byYearOnce", 1965); },
		function () { return db.partialSearch("byTitle", "sa"); },
		function () { return db.partialSearch("byWord", "w"); },
		function () { return db.search("byYear", function (y) { return y > 1900; }); },
		function () { return db.search("byTitle", /^the/); },
		function () { return db.search("byPrice"); },
		// Counts only what unique adds: theStart forgets the calls of the search before it.
		function (theStart) { var all = db.search(); theStart(); return all.unique("byYear"); },
		function () { return db.rangeSearch("byYear", 1900, 2001); },
		function () { return db.search(); }
	];
	var expected = searches.map(function (s) { return idsOf(s(function () {})); });
	assert(expected[0].length == 50 && expected[2].length == 1 && expected[5].length == 54 && expected[8].length == 5,
		"the searches find records");
	var original = { addID: xdb.result.addID, invalidate: xdb.result.invalidate };
	[["addID"], ["invalidate"], ["addID", "invalidate"]].forEach(function (replaced) {
		var added = [], invalidated = 0;
		if (replaced.indexOf("addID") >= 0)
			xdb.result.addID = function (theID) { added.push(theID); return original.addID.call(this, theID); };
		if (replaced.indexOf("invalidate") >= 0)
			xdb.result.invalidate = function () { invalidated++; return original.invalidate.call(this); };
		try {
			searches.forEach(function (s, k) {
				var start = function () { added = []; invalidated = 0; };
				start();
				var ids = idsOf(s(start));
				assertDeepEqual(ids, expected[k], replaced + ", search " + k + ": the same set");
				if (replaced.indexOf("addID") >= 0)
					assertDeepEqual(sorted(added), ids, replaced + ", search " + k + ": addID saw every identifier");
				if (replaced.indexOf("invalidate") >= 0)
					assert(invalidated >= ids.length, replaced + ", search " + k + ": invalidate once per identifier, " + invalidated + " for " + ids.length);
			});
		}
		finally {
			xdb.result.addID = original.addID;
			xdb.result.invalidate = original.invalidate;
		}
	});
	delete Book.prototype.byYearOnce;
	db.close();
});

// A search adds identifiers straight into the set's bitmap; a script that runs inside the search
// without being called by it (here a getter of the index's readDataAt, read for every page the
// search reads from the file) may close that bitmap, and the search must then stop with the
// set's error instead of writing into the released bitmap.
test("a set whose bitmap a script closes in the middle of a search is refused, not written", function () {
	var db = newDatabase();
	db.createIndex("byYear", xdb.integerIndex);
	for (var i = 0; i < 600; i++)
		db.insertRecord(new Book("T" + i, i, i, []));
	db.flush();
	var index = db.indexes.items[db.indexes._find("byYear")];
	var result = new xdb.Result(db);
	var reads = 0, armed = true;
	var ownReadDataAt = index.readDataAt;
	Object.defineProperty(index, "readDataAt", {
		get: function () {
			if (armed && ++reads == 3)
				result.data.close();
			return ownReadDataAt;
		},
		configurable: true
	});
	try {
		assertThrows(function () { index.rangeSearch(0, 600, result); }, /closed or has no bitmap/);
		assert(reads >= 3, "the search read pages from the file");
	}
	finally {
		armed = false;
		delete index.readDataAt;
	}
	assertEqual(db.rangeSearch("byYear", 100, 200).count(), 100);
	db.close();
});

// search() with no index collects every identifier through the primary index's eachUp, eachUpNode
// (which reads the pages below the root by readNode) and eachUpLeaf: each replaced sees its calls.
test("a search of every record honours the primary index's replaced walk methods", function () {
	var db = newDatabase();
	var ids = [];
	for (var i = 0; i < 400; i++)
		ids.push(db.insertRecord(new Book("Title " + i, 1900 + i % 50, i, [])));
	db.deleteRecord(ids[7]);
	ids.splice(7, 1);
	assertDeepEqual(idsOf(db.search()), ids);
	[["eachUp", 1], ["eachUpNode", 2], ["eachUpLeaf", ids.length], ["readNode", 1]].forEach(function (theCase) {
		var aCounter = countCalls(db.primary, theCase[0]);
		try {
			assertDeepEqual(idsOf(db.search()), ids, theCase[0]);
		}
		finally {
			aCounter.restore();
		}
		assert(aCounter.calls >= theCase[1], theCase[0] + " called " + aCounter.calls + " times");
	});
	db.close();
});

// A database's file methods do their work without a call into script while they are the system's
// own; one replaced must see its calls, and the database must store and read the same.
test("a database whose file methods are replaced sees their calls and stores the same", function () {
	function run(theReplaced) {
		var db = newDatabase();
		var calls = 0;
		if (theReplaced) {
			db[theReplaced] = function () {
				calls++;
				return xdbAtom.atomFile[theReplaced].apply(this, arguments);
			};
		}
		var ids = library(db);
		db.updateRecord(ids[1], new Book("Dune Messiah", 1969, 8.5, ["spice"]));
		db.deleteRecord(ids[2]);
		var read = ids.map(function (id) { return db.getRecord(id); });
		// No index declared: the search by byTitle reads every record.
		read.push(idsOf(db.search("byTitle", function (t) { return t.length == 4; })));
		var aPath = db.path;
		db.close();
		return { read: JSON.stringify(read), bytes: bytesOf(FileSystem.readChunk(aPath + ".xdb")), calls: calls };
	}
	var expected = run();
	assert(expected.read.indexOf("Dune Messiah") > 0 && expected.read.indexOf("Emma") > 0, "records read back");
	// The fewest calls each must see: 6 records written (5 inserts, an update), 8 read (4 by
	// identifier, 4 by the scan), a header and a payload read per record read, a position set per
	// record read or written, asked after each record appended.
	var fewest = { readData: 16, writeData: 6, getOffset: 5, setOffset: 14, writeAtom: 6 };
	Object.keys(fewest).forEach(function (aName) {
		var aRun = run(aName);
		assertEqual(aRun.read, expected.read, aName + ": the same records read");
		assertDeepEqual(aRun.bytes, expected.bytes, aName + ": the same file");
		assert(aRun.calls >= fewest[aName], aName + ": " + aRun.calls + " calls, at least " + fewest[aName]);
	});
});

// Records are read in one host call while the methods a read would call are the system's own; a
// replaced one sees a call for every record read, and the records come out the same.
test("a database whose record reading methods are replaced sees every record read", function () {
	var kReplaceable = [
		["makeRecordFromFile", function (db) { return db; }],
		["makeObject", function () { return xdb.XmlAtom.prototype; }],
		["AtomFromFile", function () { return xdbAtom; }]
	];
	function run(theCase) {
		var db = newDatabase();
		var ids = library(db);
		ids.push(db.insertRecord(new Chunk("raw bytes")));
		var aCounter = theCase ? countCalls(theCase[1](db), theCase[0]) : { calls: 0, restore: function () {} };
		try {
			var read = ids.map(function (id) {
				var aRecord = db.getRecord(id);
				return aRecord instanceof Chunk ? "chunk:" + aRecord.toString() : JSON.stringify(aRecord) +
					(aRecord instanceof Book ? " Book" : "");
			});
			read.push(idsOf(db.search("byTitle", function (t) { return t.length == 4; })).join());
			return { read: read, calls: aCounter.calls, position: db.getOffset() };
		}
		finally {
			aCounter.restore();
			db.close();
		}
	}
	var expected = run();
	assertEqual(expected.read[5], "chunk:raw bytes");
	assert(expected.read[1].indexOf("Dune") > 0 && / Book$/.test(expected.read[1]), "a record of its grammar: " + expected.read[1]);
	kReplaceable.forEach(function (theCase) {
		var aRun = run(theCase);
		assertDeepEqual(aRun.read, expected.read, theCase[0] + ": the same records");
		assertEqual(aRun.position, expected.position, theCase[0] + ": the position after the last read");
		// 6 read by identifier, 6 by the scan (makeObject: the 5 XML records of each).
		assert(aRun.calls >= (theCase[0] == "makeObject" ? 10 : 12), theCase[0] + ": " + aRun.calls + " calls");
	});
});

// An update or a delete reads the record it replaces in one host call, and an update searches the
// primary index once, while the methods they would call are the system's own; a replaced one
// sees a call for every change, and the records, the indexes and the values given back come out
// the same.
test("updates and deletes: replaced record reading methods, updateAtom and the primary's search see every change", function () {
	var kReplaceable = [
		["makeRecordFromFile", function (db) { return db; }, 4],
		["makeObject", function () { return xdb.XmlAtom.prototype; }, 3],
		["AtomFromFile", function () { return xdbAtom; }, 4],
		["getOffset", function (db) { return db; }, 1],
		["updateAtom", function (db) { return db; }, 2],
		["search", function (db) { return db.primary; }, 6],
		// Replaced where every index inherits it.
		["search", function () { return xdbBtree.index; }, 6]
	];
	function run(theCase) {
		var db = newDatabase();
		declareAll(db);
		var ids = library(db);
		ids.push(db.insertRecord(new Chunk("raw bytes")));
		var aCounter = theCase ? countCalls(theCase[1](db), theCase[0]) : { calls: 0, restore: function () {} };
		try {
			var aChanges = [];
			db.updateRecord(ids[1], new Book("Dune Messiah", 1969, 8.5, ["spice"]));
			db.updateRecord(ids[5], new Book("Persuasion", 1817, 4, ["navy"]));
			aChanges.push(JSON.stringify(db.deleteRecord(ids[3])));
			aChanges.push(JSON.stringify(db.deleteRecord(ids[0])));
			aCounter.restore();
			var aState = ids.map(function (id) { return JSON.stringify(db.getRecord(id)); });
			aState.push(idsOf(db.search("byTitle", "dune messiah")).join(), idsOf(db.search("byTitle", "dune")).join(),
				idsOf(db.search("byYear", 1817)).join(), idsOf(db.search("byWord", "marriage")).join(),
				idsOf(db.search("byWord", "hobbit")).join());
			return { changes: aChanges, state: aState, calls: aCounter.calls };
		}
		finally {
			aCounter.restore();
			db.close();
		}
	}
	var expected = run();
	assertEqual(expected.changes[0], JSON.stringify(new Book("Emma", 1815, 5, ["marriage"])), "the deleted record given back");
	assertDeepEqual(expected.state.slice(6), [String(2), "", String(6), "", String(3)], "the indexes after the changes");
	kReplaceable.forEach(function (theCase) {
		var aRun = run(theCase);
		assertDeepEqual(aRun.changes, expected.changes, theCase[0] + ": the same values given back");
		assertDeepEqual(aRun.state, expected.state, theCase[0] + ": the same records and indexes");
		assert(aRun.calls >= theCase[2], theCase[0] + ": " + aRun.calls + " calls, at least " + theCase[2]);
	});
});

// Prefix and range searches walk the index themselves while its readNode, readOverflow and
// partialSearchNode and the set's addID are the system's own, taking the pages the cache holds
// (changed, not yet written) from the cache and the others from the file. With any of them
// replaced the walk goes through them by name; either way the same identifiers are found and the
// same page lookups counted.
test("prefix, range and exact searches: the own walk and replaced methods find the same, changed pages included", function () {
	var db = newDatabase();
	// Tiny pages and a cache of three: deep trees, most pages of a walk not cached.
	var aTiny = { cacheSize: 3, defaultSize: 1, pageEntries: 2, overflowEntries: 20, keySize: 16 };
	db.createIndex("byTitle", xdb.caseInsensitive, aTiny);
	db.createIndex("byYear", xdb.integerIndex, aTiny);
	db.createIndex("byPrice", xdb.numberIndex, aTiny);
	var books = [];
	for (var i = 0; i < 400; i++) {
		// Years 1900-1939: ten records each, their identifiers in overflow chains.
		var aBook = new Book("t" + (i * 37 % 211) + "x" + (i % 3), 1900 + i % 40, (i * 13 % 101) / 4);
		books.push([db.insertRecord(aBook), aBook]);
	}
	// Never flushed: the changed pages are only in the cache or were written at their eviction.
	var kQueries = [
		["prefix", "byTitle", "t1"], ["prefix", "byTitle", "T20"], ["prefix", "byTitle", "t"], ["prefix", "byTitle", "u"],
		["range", "byYear", 1910, 1915], ["range", "byYear", undefined, 1903], ["range", "byYear", 1938, undefined],
		["range", "byPrice", 3.5, 7.25], ["range", "byPrice", undefined, 1], ["range", "byTitle", "t10", "t12"],
		["exact", "byYear", 1910], ["exact", "byYear", 1899], ["exact", "byTitle", "T37X1"], ["exact", "byTitle", "t0x0"],
		["exact", "byTitle", "t0"], ["exact", "byPrice", 6.5]
	];
	function model(theQuery) {
		var aName = theQuery[1].substring(2).toLowerCase();
		return books.filter(function (theBook) {
			var aKey = theBook[1][aName];
			if (theQuery[0] == "prefix")
				return aKey.toLowerCase().indexOf(theQuery[2].toLowerCase()) == 0;
			if (theQuery[0] == "exact")
				return typeof aKey == "string" ? aKey.toLowerCase() == theQuery[2].toLowerCase() : aKey == theQuery[2];
			return (theQuery[2] === undefined || aKey >= theQuery[2]) && (theQuery[3] === undefined || aKey < theQuery[3]);
		}).map(function (theBook) { return theBook[0]; });
	}
	function run(theQuery) {
		var anIndex = db.indexes.getIndex(theQuery[1]);
		var aLookups = anIndex.readHit + anIndex.readMissed;
		var aResult = theQuery[0] == "prefix" ? db.partialSearch(theQuery[1], theQuery[2]) :
			theQuery[0] == "exact" ? db.search(theQuery[1], theQuery[2]) :
			db.rangeSearch(theQuery[1], theQuery[2], theQuery[3]);
		return { ids: sorted(idsOf(aResult)), lookups: anIndex.readHit + anIndex.readMissed - aLookups };
	}
	var own = kQueries.map(run);
	kQueries.forEach(function (theQuery, q) {
		assertDeepEqual(own[q].ids, sorted(model(theQuery)), JSON.stringify(theQuery) + ": the own walk");
	});
	// Each replaced in turn, on every index: the methods see their calls, the answers are the same.
	[["readNode", function (db) { return db.indexes.items; }],
		["readOverflow", function (db) { return db.indexes.items; }],
		["partialSearchNode", function (db) { return db.indexes.items; }],
		["addID", function () { return [xdb.Result.prototype]; }]].forEach(function (theCase) {
		var aTargets = theCase[1](db), calls = 0;
		var anOwn = aTargets.map(function (theTarget) {
			return Object.getOwnPropertyDescriptor(theTarget, theCase[0]);
		});
		aTargets.forEach(function (theTarget) {
			var aMethod = theTarget[theCase[0]];
			theTarget[theCase[0]] = function () {
				calls++;
				return aMethod.apply(this, arguments);
			};
		});
		try {
			kQueries.forEach(function (theQuery, q) {
				var aRun = run(theQuery);
				assertDeepEqual(aRun.ids, own[q].ids, JSON.stringify(theQuery) + " with " + theCase[0] + " replaced");
				assertEqual(aRun.lookups, own[q].lookups, JSON.stringify(theQuery) + " with " + theCase[0] + " replaced: page lookups");
			});
		}
		finally {
			aTargets.forEach(function (theTarget, t) {
				if (anOwn[t])
					Object.defineProperty(theTarget, theCase[0], anOwn[t]);
				else
					delete theTarget[theCase[0]];
			});
		}
		assert(calls > 0, theCase[0] + " replaced: called");
	});
	db.close();
});

test("searchKey gives one identifier per distinct key", function () {
	var db = newDatabase();
	library(db);
	declareAll(db);
	assertEqual(db.searchKey("byYear").count(), 4);
	var keys = [];
	db.searchKey("byYear", function (key, identifiers) { keys.push(key); });
	assertDeepEqual(keys, [1815, 1937, 1965, 1999]);
	assertEqual(db.searchKey("none").count(), 0);
	db.close();
});

test("keys follow updates and deletes", function () {
	var db = newDatabase();
	var id = db.insertRecord(new Book("t", 1, 1, ["x", "y"]));
	declareAll(db);
	db.updateRecord(id, new Book("t", 1, 1, ["x", "z"]));
	assertDeepEqual([db.search("byWord", "x").count(), db.search("byWord", "y").count(),
		db.search("byWord", "z").count()], [1, 0, 1]);
	db.updateRecord(id, { title: "plain" });
	assertEqual(db.count("byWord"), 0, "a record without the method leaves the index");
	db.updateRecord(id, new Book("back", 2, 2, ["w"]));
	assertEqual(db.search("byWord", "w").count(), 1, "keys of a record that had none are inserted");
	db.updateRecord(id, new Chunk("data"));
	assertEqual(db.count("byTitle"), 0, "a data record has no keys");
	db.updateRecord(id, new Book("again", 3, 3, ["v"]));
	assertEqual(db.search("byWord", "v").count(), 1, "an update of a data record indexes the new keys");
	db.deleteRecord(id);
	assertEqual(db.count("byWord") + db.count("byTitle") + db.count("byYear"), 0);
	db.close();
});

test("a key a record reports twice counts once", function () {
	var db = newDatabase();
	db.createIndex("byWord");
	var id = db.insertRecord(new Book("t", 1, 1, ["a", "a", "A"]));
	assertEqual(db.count("byWord"), 1);
	db.updateRecord(id, new Book("t", 1, 1, ["b", "A", "b"]));
	assertDeepEqual([db.search("byWord", "a").count(), db.search("byWord", "b").count(), db.count("byWord")], [1, 1, 2]);
	db.updateRecord(id, new Book("t", 1, 1, ["B", "a"]));
	assertEqual(db.count("byWord"), 2, "keys that only moved stay");
	db.deleteRecord(id);
	assertEqual(db.count("byWord"), 0, "no stale entry after the delete");
	db.close();
});

test("a unique index keeps the first record of a key", function () {
	var db = newDatabase();
	db.createIndex("byYear", xdb.integerIndex | xdb.uniqueIndex);
	var first = db.insertRecord(new Book("a", 2000, 1));
	db.insertRecord(new Book("b", 2000, 1));
	assertDeepEqual(idsOf(db.search("byYear", 2000)), [first]);
	db.close();
});

test("indexes and their declarations survive close and open", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	db = reopen(db);
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }), ["byTitle", "byYear", "byPrice", "byWord"]);
	assertDeepEqual(sorted(idsOf(db.search("byTitle", "the hobbit"))), [ids[0], ids[2]]);
	assertEqual(db.nextID, 6);
	db.deleteIndex("byPrice");
	db = reopen(db);
	assertEqual(db.indexes.hasIndex("byPrice"), undefined);
	assertEqual(FileSystem.getFileInfo(db.path + "_byPrice.xdi"), undefined, "file deleted");
	db.close();
});

test("combining, ordering and walking results", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	var y1965 = db.search("byYear", 1965);
	var cheap = db.search("byPrice", function (p) { return p < 8; });
	assertDeepEqual(idsOf(y1965.and(cheap)), [ids[4]]);
	assertDeepEqual(idsOf(y1965.or(cheap)), [ids[1], ids[2], ids[3], ids[4]]);
	assertDeepEqual(idsOf(y1965.not()), [ids[0], ids[2], ids[3]]);
	var all = db.search();
	all.sort("byYear", { by: "byPrice", order: xdb.descending });
	assertDeepEqual(idsOf(all), [ids[3], ids[0], ids[1], ids[4], ids[2]]);
	var titles = [];
	all.eachRecordDown(function (id, record) { titles.push(record.title); });
	assertEqual(titles[0], "the hobbit");
	db.close();
});

// A set's record walks look up the records of several identifiers at once; each callback must
// still get what getRecord gives at that moment, whatever the callbacks before it changed.
test("record walks: each record is what getRecord gives when its callback is called", function () {
	var db = newDatabase();
	db.createIndex("byYear", xdb.integerIndex);
	var ids = [];
	for (var i = 0; i < 400; i++)
		ids.push(db.insertRecord(new Book("t" + i, 1900 + i % 50, i)));
	for (i = 0; i < 400; i += 7)
		db.deleteRecord(ids[i]);
	// What a callback does at step `step` of a walk of `list` (the identifiers in walk order).
	var changes = [
		{ name: "nothing", change: function () {} },
		{ name: "deletes the record two steps on", change: function (list, step) {
			if (step % 5 == 0 && step + 2 < list.length)
				db.deleteRecord(list[step + 2]);
		} },
		{ name: "updates the record three steps on", change: function (list, step) {
			if (step % 4 == 0 && step + 3 < list.length && db.getRecord(list[step + 3]))
				db.updateRecord(list[step + 3], new Book("changed at " + step, 2000, 1));
		} },
		{ name: "inserts a record at every step", change: function () {
			db.insertRecord(new Book("new", 1999, 2));
		} },
		{ name: "reverses the list in place", change: function (list, step, set) {
			if (step == 30)
				set.reverse();
		} },
		{ name: "compacts the database", change: function (list, step) {
			if (step == 100)
				db.compact();
		} }
	];
	["eachRecordUp", "eachRecordDown"].forEach(function (theWalk) {
		changes.forEach(function (c) {
			var set = db.search("byYear", function (y) { return y % 3 != 0; });
			set.addID(ids[ids.length - 1] + 1000);
			var list = idsOf(set);
			if (theWalk == "eachRecordDown")
				list.reverse();
			var step = 0, wrong = [];
			set[theWalk](function (theID, theRecord) {
				var expected = db.getRecord(theID);
				if ((expected && expected.title) !== (theRecord && theRecord.title))
					wrong.push(theID);
				c.change(list, step++, set);
			});
			assertEqual(step, list.length, theWalk + ", " + c.name + ": every identifier walked");
			assertDeepEqual(wrong, [], theWalk + ", a callback that " + c.name);
		});
	});

	// Replaced methods are called for every identifier, as before.
	var set = db.search();
	[[db, "getRecord"], [db.primary, "search"], [db.primary, "searchNode"]].forEach(function (m) {
		var aCounter = countCalls(m[0], m[1]);
		var aTitles = [];
		set.eachRecordUp(function (theID, theRecord) { aTitles.push(theRecord.title); });
		aCounter.restore();
		delete m[0][m[1]];
		assertEqual(aCounter.calls, set.count(), m[1] + " replaced: called once for every record");
		assertEqual(aTitles.length, set.count());
	});
	var aSorted = set.sortRecord(function (a, b) { return b.__id - a.__id; });
	assertEqual(aSorted.length, set.count());
	assert(aSorted.every(function (r) { return db.getRecord(r.__id).title === r.title; }), "sortRecord's records");
	db.close();
});

test("record walks: a damaged page of the primary index raises where getRecord raises", function () {
	var db = newDatabase();
	for (var i = 0; i < 400; i++)
		db.insertRecord(new Book("t" + i, 1900, i));
	var path = db.path, pageSize = db.primary.pageSize;
	db.close();
	// A page in the middle of the primary's file (leaves are most of its pages) overwritten.
	var pages = Math.floor((FileSystem.getFileInfo(path + ".xdi").size - 48) / pageSize);
	var damage = new Uint8Array(pageSize);
	damage.fill(0xEE);
	FileSystem.writeChunk(path + ".xdi", damage, 48 + Math.floor(pages / 2) * pageSize);
	function walk(theGetRecordReplaced) {
		var again = new xdb.Database();
		again.setGrammars([bookGrammar], 0);
		again.open(path);
		var aCounter = theGetRecordReplaced ? countCalls(again, "getRecord") : undefined;
		var set = new xdb.Result(again);
		for (var id = 1; id <= 400; id++)
			set.addID(id);
		var seen = 0, error;
		try {
			set.eachRecordUp(function () { seen++; });
		}
		catch (e) {
			error = String(e);
		}
		if (aCounter)
			aCounter.restore();
		again.close();
		return { seen: seen, error: error };
	}
	var byGetRecord = walk(true);
	assert(byGetRecord.error !== undefined && byGetRecord.seen > 0, "the damage is met part-way");
	assertDeepEqual(walk(false), byGetRecord);
});

test("a lost trailer is rebuilt from the records region", function () {
	var db = newDatabase();
	var ids = library(db);
	db.flush();
	db.deleteRecord(ids[1]);
	var late = db.insertRecord(new Book("late", 2020, 1));
	var path = db.path;
	db._abandon();  // the process ends without close: nothing more is written
	var log = capturingTrace(function () {
		db = new xdb.Database();
		db.setGrammars([bookGrammar], 0);
		db.open(path);
	});
	assertEqual(db.getRecord(late).title, "late");
	assertEqual(db.getRecord(ids[1]), undefined);
	assertEqual(db.count(), 5);
	assertEqual(db.nextID, late + 1);
	assertEqual(db.insertRecord(new Book("next", 1, 1)), late + 1);
	assert(log.indexOf("# ERROR: Couldn't read database headers " + path + ".xdi (") == 0, log);
	db.close();
});

test("a deleted or damaged primary index file is rebuilt", function () {
	[
		function (path) { FileSystem.deleteFile(path + ".xdi"); },
		function (path) { FileSystem.writeChunk(path + ".xdi", new Chunk("not an index at all")); }
	].forEach(function (damage) {
		var db = newDatabase();
		var ids = library(db);
		var path = db.path;
		db.close();
		damage(path);
		var log = capturingTrace(function () { db = reopen(db); });
		assert(log.indexOf("# ERROR: Couldn't open " + path + ".xdi (") == 0, log);
		assertEqual(db.count(), ids.length);
		ids.forEach(function (id) { assert(db.getRecord(id), "record " + id); });
		db.close();
	});
});

test("a deleted secondary index file is recreated and refilled", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	var path = db.path;
	db.close();
	FileSystem.deleteFile(path + "_byYear.xdi");
	var log = capturingTrace(function () { db = reopen(db); });
	assert(log.indexOf("# WARNING: creating index " + path + "_byYear\n") >= 0, log);
	assertDeepEqual(idsOf(db.search("byYear", 1965)), [ids[1], ids[4]]);
	db.close();
});

test("unknown data in the records region: compact refuses it, open salvages around it", function () {
	var db = newDatabase();
	var ids = library(db);
	var path = db.path;
	var dataSize = db.dataSize;
	db.close();
	FileSystem.writeChunk(path + ".xdb", new Uint8Array([0x4A, 0x55, 0x4E, 0x4B]), 12);  // type "JUNK"

	db = reopen({ path: path, close: function () {} });
	var before = fileBytes(path + ".xdb");
	assertThrows(function () { db.compact(); }, /^FATAL: Unknown data while compacting databaseJUNK\n$/);
	db.close();
	assertDeepEqual(fileBytes(path + ".xdb"), before, "compact checks before it changes anything");

	var cut = FileSystem.readChunk(path + ".xdb").toArrayBuffer().slice(0, dataSize);
	FileSystem.writeChunk(path + ".xdb", cut);  // the trailer is gone too: open rebuilds and meets the atom
	var log = capturingTrace(function () { db = reopen({ path: path, close: function () {} }); });
	assert(/# ERROR: .*\.xdb damaged at offset 8: \d+ bytes up to offset \d+ become free space/.test(log), log);
	assertEqual(db.getRecord(ids[0]), undefined, "the record of the damaged atom is lost");
	assertDeepEqual(idsOf(db.search()), ids.slice(1), "the records after it are kept");
	assert(db.verify().ok, "sound after the salvage");
	db.close();
});

// The free list as a walk of its blocks in offset order: first fit, and freed space joins the
// block before it or else the block after it. The database's free list must choose the same
// blocks and leave the same list, however it finds them.
function ListModel() {
	this.blocks = [];  // [offset, size] in ascending order of offset
}
ListModel.prototype.alloc = function (theSize) {
	for (var i = 0; i < this.blocks.length; i++) {
		var b = this.blocks[i], anOffset = b[0];
		if (b[1] == theSize) {
			this.blocks.splice(i, 1);
			return anOffset;
		}
		if (b[1] > theSize + 12) {
			b[0] += theSize;
			b[1] -= theSize;
			return anOffset;
		}
	}
	return undefined;
};
ListModel.prototype.free = function (theOffset, theSize, theDataSize) {
	var anEnd = theOffset + theSize, i = 0;
	for (; i < this.blocks.length; i++) {
		var b = this.blocks[i];
		if (b[0] == anEnd) { b[0] = theOffset; b[1] += theSize; break; }
		if (b[0] > anEnd) { this.blocks.splice(i, 0, [theOffset, theSize]); break; }
		if (b[0] + b[1] == theOffset) { b[1] += theSize; break; }
	}
	if (i == this.blocks.length)
		this.blocks.push([theOffset, theSize]);
	var aTail = this.blocks[this.blocks.length - 1];
	if (aTail[0] + aTail[1] == theDataSize) {
		this.blocks.pop();
		return aTail[0];
	}
	return theDataSize;
};

test("the free list chooses, merges and trims blocks as a first-fit walk of the list does", function () {
	var db = newDatabase();
	var model = new ListModel();
	var allocated = [];
	// Runs theCount random inserts, updates and deletes, checking every allocation and the
	// whole list after each against the model.
	function drive(theCount) {
		var free = db.free;
		var original = { alloc: free.allocBlock, free: free.freeBlock };
		free.allocBlock = function (theDatabase, theSize) {
			var anOffset = original.alloc.call(this, theDatabase, theSize);
			allocated.push([anOffset, model.alloc(theSize)]);
			return anOffset;
		};
		free.freeBlock = function (theDatabase, theOffset, theSize) {
			var aDataSize = model.free(theOffset, theSize, theDatabase.dataSize);
			original.free.call(this, theDatabase, theOffset, theSize);
			assertEqual(theDatabase.dataSize, aDataSize, "the free end is trimmed alike");
		};
		for (var n = 0; n < theCount; n++) {
			var what = random(10);
			if (what < 4 || live.length < 5)
				live.push(db.insertRecord(book()));
			else if (what < 7)
				db.updateRecord(live[random(live.length)], book());
			else
				db.deleteRecord(live.splice(random(live.length), 1)[0]);
			assertDeepEqual(listOf(free), model.blocks, "operation " + n);
		}
	}
	function listOf(theFree) {
		var aList = [];
		for (var b = theFree.first; b; b = b.next)
			aList.push([b.offset, b.size]);
		return aList;
	}
	var seed = 7;
	function random(n) {
		seed = (seed * 1103515245 + 12345) % 2147483648;
		return Math.floor(seed / 2147483648 * n);
	}
	// Records of a few sizes, so that exact fits, splits and passed-over blocks all occur.
	function book() { return new Book("t".repeat(1 + random(4) * 9), random(3000), 1); }
	var live = [];
	drive(3000);
	assert(allocated.some(function (a) { return a[0] !== undefined; }), "free space was reused");
	assert(model.blocks.length > 20, "the list grew long: " + model.blocks.length);
	// The stored list reads back into a list that goes on the same way.
	db = reopen(db);
	assertDeepEqual(listOf(db.free), model.blocks, "after reopening");
	drive(1000);
	assert(allocated.every(function (a) { return a[0] === a[1]; }), "every allocation chose the model's block");
	db.close();
});

test("compact removes free space and keeps identifiers and indexes", function () {
	var db = newDatabase();
	var ids = library(db);
	declareAll(db);
	db.deleteRecord(ids[0]);
	db.deleteRecord(ids[3]);
	db.compact();
	var end = 8;
	[ids[1], ids[2], ids[4]].forEach(function (id) {
		var offset = db.primary.search(id);
		assert(offset >= 8 && offset < db.dataSize);
		end += db.readHead(offset).size;
	});
	assertEqual(db.dataSize, end, "records region is the records");
	assertEqual(db.free.first, undefined);
	assertDeepEqual(idsOf(db.search("byYear", 1965)), [ids[1], ids[4]]);
	db = reopen(db);
	assertEqual(db.count(), 3);
	assertEqual(db.getRecord(ids[4]).title, "Abc");
	db.close();
});

// Compaction reads the heads and copies the atoms in large transfers while the methods it would
// call are the system's own; with one replaced, that method sees every atom, and the files come
// out the same.
test("compact with its methods replaced: every atom seen, the same files", function () {
	var kReplaceable = [
		// name, object, its property, the fewest calls: 6 atoms (4 records live, 2 free blocks), 3
		// of the records XML.
		["readHead", function (db) { return db; }, "readHead", 6],
		["write of XML records", function () { return xdb.XmlAtom.prototype; }, "write", 3],
		["writeData of files", function () { return xdbAtom.atomFile; }, "writeData", 4],
		["makeRecordFromFile", function (db) { return db; }, "makeRecordFromFile", 4]
	];
	function run(theCase) {
		var db = newDatabase();
		var ids = library(db);
		declareAll(db);
		ids.push(db.insertRecord(new Chunk("raw")));
		db.deleteRecord(ids[0]);
		db.deleteRecord(ids[3]);
		var aCounter = theCase ? countCalls(theCase[1](db), theCase[2]) : { calls: 0, restore: function () {} };
		try {
			db.compact();
		}
		finally {
			aCounter.restore();
		}
		var aPath = db.path;
		var read = ids.map(function (id) { var r = db.getRecord(id); return r instanceof Chunk ? r.toString() : JSON.stringify(r); });
		db.close();
		return { calls: aCounter.calls, read: read, bytes: [".xdb", ".xdi", "_byYear.xdi", "_byTitle.xdi"].map(function (theEnd) {
			return fileBytes(aPath + theEnd).join();
		}) };
	}
	var expected = run();
	assertEqual(expected.read[5], "raw");
	kReplaceable.forEach(function (theCase) {
		var aRun = run(theCase);
		assertDeepEqual(aRun.read, expected.read, theCase[0] + ": the same records");
		assertDeepEqual(aRun.bytes, expected.bytes, theCase[0] + ": the same files");
		assert(aRun.calls >= theCase[3], theCase[0] + ": " + aRun.calls + " calls, at least " + theCase[3]);
	});
});

test("a database is used by one open at a time", function () {
	var db = newDatabase();
	db.flush();
	var other = new xdb.Database();
	var e = assertThrows(function () { other.open(db.path); }, /^Database .* is already open in this process$/);
	assertEqual(e.code, 11, "EWOULDBLOCK");
	e = assertThrows(function () { new xdb.Database().create(db.path); }, /already open in this process/);
	assertEqual(e.code, 11, "EWOULDBLOCK");
	db.insertRecord(new Book("still here", 1, 1));
	db = reopen(db);
	assertEqual(db.count(), 1);
	db.close();
});

test("optimizeIndex retunes a secondary index and keeps its keys", function () {
	var db = newDatabase();
	for (var i = 0; i < 60; i++)
		db.insertRecord(new Book("t" + (i % 3), i, i, ["w" + (i % 2)]));
	db.createIndex("byWord", xdb.defaultIndex);
	db.createIndex("byYear", xdb.integerIndex);
	db.optimizeIndex("byWord");
	assertEqual(db.search("byWord", "w1").count(), 30);
	db.optimizeIndex("none");
	db = reopen(db);
	assertEqual(db.search("byWord", "w0").count(), 30);
	db.close();
});
