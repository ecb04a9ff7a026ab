// Keys of secondary indexes: exact searches return only equal keys, counts are of live keys, and
// what the key protocol swallows is still visible on the trace.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

test("a refused duplicate key and a throwing key method each write one trace line", function () {
	var db = newDatabase();
	db.createIndex("byTitle", xdb.uniqueIndex);
	var first = db.insertRecord(new Book("Dune", 1, 1));
	var second;
	var lines = capturingTrace(function () { second = db.insertRecord(new Book("dune", 2, 2)); });
	assertEqual(lines, "# WARNING: index byTitle, record " + second +
		": key \"dune\" not inserted (Error: BTree duplicate key!)\n");
	var broken = new Book("x", 3, 3);
	broken.byTitle = function () { throw new Error("no title"); };
	var third;
	lines = capturingTrace(function () { third = db.insertRecord(broken); });
	assertEqual(lines, "# WARNING: index byTitle, record " + third + ": its key method threw Error: no title\n");
	assertDeepEqual(idsOf(db.search("byTitle", "dune")), [first], "the first record keeps the key");
	db.close();
});

test("a search value of the wrong type names the index and the type it takes", function () {
	var db = newDatabase();
	db.insertRecord(new Book("Dune", 1965, 9.99));
	db.createIndex("byTitle");
	db.createIndex("byYear", xdb.integerIndex);
	db.createIndex("byPrice", xdb.numberIndex);
	var cases = [
		["byTitle", 1965, "takes a string, a RegExp or a function, not a number"],
		["byTitle", true, "takes a string, a RegExp or a function, not a boolean"],
		["byYear", "1965", "takes a number, a RegExp or a function, not a string"],
		["byPrice", {}, "takes a number, a RegExp or a function, not an object"]
	];
	cases.forEach(function (theCase) {
		var e = assertThrows(function () { db.search(theCase[0], theCase[1]); });
		assert(e instanceof TypeError, "a TypeError: " + e);
		assertEqual(e.message, "search: index " + theCase[0] + " " + theCase[2]);
	});
	assertEqual(db.search("byYear", function (y) { return y == 1965; }).count(), 1, "predicates still work");
	db.close();
});

test("count(index, true) counts the keys that still have a record", function () {
	var db = newDatabase();
	db.createIndex("byWord");
	db.createIndex("byYear", xdb.integerIndex);
	var ids = [];
	for (var i = 0; i < 30; i++)
		ids.push(db.insertRecord(new Book("t", i, i, ["w" + i, "common"])));
	assertEqual(db.count("byWord", true), 31);
	for (i = 0; i < 10; i++)
		db.deleteRecord(ids[i]);
	for (i = 10; i < 15; i++)
		db.updateRecord(ids[i], new Book("t", i, i, ["new"]));
	var check = function (theWhen) {
		assertEqual(db.count("byWord", true), 15 + 1 + 1, theWhen + ": w15..w29, common and new");
		assertEqual(db.count("byWord", false), 15 + 15 + 5, theWhen + ": identifiers");
		assertEqual(db.count("byYear", true), 20, theWhen);
	};
	check("after deletes and updates");
	for (i = 15; i < 30; i++)
		db.updateRecord(ids[i], new Book("t", i, i, ["new"]));
	assertEqual(db.count("byWord", true), 1, "every key but new has lost its records");
	db = reopen(db);
	assertEqual(db.count("byWord", true), 1, "reopened");
	db.close();
});

// Titles that agree in their first 8 bytes, the key field of the indexes below.
var kLongTitles = ["abcdefgh-1", "abcdefgh-2", "abcdefgh", "abcdefg", "ABCDEFGH-1"];

test("exact searches of keys longer than the key field return only equal keys", function () {
	var db = newDatabase();
	db.createIndex("byTitle", xdb.caseSensitive, { keySize: 8 });
	db.createIndex("folded", 0, { keySize: 8 });
	Book.prototype.folded = Book.prototype.byTitle;
	try {
		var ids = kLongTitles.map(function (theTitle) { return db.insertRecord(new Book(theTitle, 1, 1)); });
		for (var pass = 0; pass < 2; pass++) {
			kLongTitles.forEach(function (theTitle, i) {
				assertDeepEqual(idsOf(db.search("byTitle", theTitle)), [ids[i]], "byTitle " + theTitle);
			});
			assertDeepEqual(idsOf(db.search("folded", "abcdefgh-1")), [ids[0], ids[4]], "case folded");
			assertDeepEqual(idsOf(db.search("folded", "abcdefgh-3")), [], "no such key");
			db = reopen(db);
		}
		db.updateRecord(ids[0], new Book("abcdefgh-3", 1, 1));
		assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-3")), [ids[0]], "after an update");
		assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-1")), [], "the old key is gone");
	}
	finally {
		delete Book.prototype.folded;
	}
	db.close();
});

test("a unique index refuses a key equal to another within the key field, and searches tell them apart", function () {
	var db = newDatabase();
	db.createIndex("byTitle", xdb.uniqueIndex | xdb.caseSensitive, { keySize: 8 });
	var first = db.insertRecord(new Book("abcdefgh-1", 1, 1));
	var second;
	var lines = capturingTrace(function () { second = db.insertRecord(new Book("abcdefgh-2", 1, 1)); });
	assertEqual(lines, "# WARNING: index byTitle, record " + second +
		": key \"abcdefgh-2\" not inserted (Error: BTree duplicate key!)\n");
	assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-1")), [first]);
	assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-2")), [], "the refused key finds nothing");
	db.close();
});

test("records read back without their key method are kept by a long-key search, missing ones are not", function () {
	var db = newDatabase();
	db.setGrammars(undefined, 0);
	db.createIndex("byTitle", xdb.caseSensitive, { keySize: 8 });
	var ids = kLongTitles.slice(0, 2).map(function (theTitle) { return db.insertRecord(new Book(theTitle, 1, 1)); });
	assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-1")), ids, "unchecked, both are kept");
	db.deleteRecord(ids[0]);
	assertDeepEqual(idsOf(db.search("byTitle", "abcdefgh-1")), [ids[1]],
		"the key the deleted record could not report is left behind, but it names no record");
	db.close();
});

test("NUL and lone surrogates are distinct in keys", function () {
	var keys = ["a", "a\u0000", "a\u0000b", "ab", "\uD800", "\uDBFF", "\uDC00", "\uFFFD",
		"\uD800\uDC00", "x\uDC00\uD800"];
	var db = newDatabase();
	db.createIndex("byTitle", xdb.caseSensitive);
	db.createIndex("folded");
	Book.prototype.folded = Book.prototype.byTitle;
	try {
		var ids = keys.map(function (theKey) { return db.insertRecord(new Book(theKey, 1, 1)); });
		for (var pass = 0; pass < 2; pass++) {
			["byTitle", "folded"].forEach(function (theIndex) {
				keys.forEach(function (theKey, i) {
					assertDeepEqual(idsOf(db.search(theIndex, theKey)), [ids[i]], theIndex + " " + JSON.stringify(theKey));
				});
			});
			var stored = [];
			db.searchKey("byTitle", function (theKey) { stored.push(theKey); });
			assertDeepEqual(stored.slice().sort(), keys.slice().sort(), "keys read back as stored");
			assertDeepEqual(idsOf(db.partialSearch("byTitle", "a\u0000")), [ids[1], ids[2]], "prefix with a NUL");
			db = reopen(db);
		}
	}
	finally {
		delete Book.prototype.folded;
	}
	db.close();
});

test("a key size no page can hold is refused at createIndex; others are rounded to the field", function () {
	var db = newDatabase();
	db.insertRecord(new Book("title", 1, 1));
	db.flush();
	[0, -4, 2.5, NaN, "64", 70000].forEach(function (theSize) {
		var e = assertThrows(function () { db.createIndex("byTitle", 0, { keySize: theSize }); },
			/^createIndex: index byTitle: /, "keySize " + theSize);
		assert(e instanceof RangeError, "a RangeError for " + theSize);
	});
	assertThrows(function () { db.createIndex("byWord", xdb.uniqueIndex, { keySize: 65520 }); }, /no page/);
	assertEqual(db.indexes.items.length, 0, "nothing was declared");
	assertEqual(db.changes, 0, "nothing changed");
	db.createIndex("byTitle", 0, { keySize: 61 });
	for (var i = 0; i < 50; i++)
		db.insertRecord(new Book("title " + i, 1, 1));
	assertEqual(db.statistics("byTitle").keySize, 64);
	assertEqual(db.search("byTitle", "title 7").count(), 1);
	assertEqual(db.count("byTitle", true), 51);
	db.close();
});
