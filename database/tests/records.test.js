// Records as the database stores them: every accepted value reads back equal, values that
// cannot be stored are refused before anything changes, and identifiers are checked.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

// Pieces of text that the XML form must carry through unchanged: controls, lone surrogates of
// both kinds, backslashes and escape look-alikes, quotes, markup, astral characters.
var kPieces = [
	"a", "Z", "0", " ", "\t", "\n", "\r", "\r\n", "\u0000", "\u0001", "\u001f", "\u007f",
	"\uD800", "\uDBFF", "\uDC00", "\uDFFF", "\uFFFE", "\uFFFF", "\\", "\\\\", "\\u0041",
	"\\x", "\\u", "\"", "'", "<", ">", "&", "&amp;", "<b>", "]]>", "é", "€",
	"\uD83D\uDE00", "\uD834\uDD1E", "__proto__", "name", "escaped"
];

function randomText(theRandom, theMaximum) {
	var aText = "";
	var aLength = theRandom.below(theMaximum + 1);
	for (var i = 0; i < aLength; i++)
		aText += theRandom.pick(kPieces);
	return aText;
}

function randomValue(theRandom, theDepth) {
	switch (theRandom.below(theDepth > 0 ? 7 : 4)) {
		case 0: return randomText(theRandom, 6);
		case 1: return randomText(theRandom, 3);
		case 2: return theRandom.pick([0, -0, 1.5, -7, 1e300, NaN, Infinity, true, false, null]);
		case 3: return randomText(theRandom, 1);
		case 4: {
			var anArray = [];
			for (var n = theRandom.below(4); n > 0; n--)
				anArray.push(randomValue(theRandom, theDepth - 1));
			return anArray;
		}
		default: return randomObject(theRandom, theDepth - 1);
	}
}

// Properties are defined, not assigned, so that a name such as "__proto__" is an own property.
function randomObject(theRandom, theDepth) {
	var anObject = {};
	for (var n = theRandom.below(5); n > 0; n--) {
		Object.defineProperty(anObject, randomText(theRandom, 4), {
			value: randomValue(theRandom, theDepth), enumerable: true, writable: true, configurable: true
		});
	}
	return anObject;
}

test("every accepted record reads back equal: inserted, reopened, compacted", function () {
	var aSeed = Number(Nuv.getenv("NUV_RECORDS_SEED")) || (Date.now() >>> 0);
	var aRandom = new Random(aSeed);
	var db = newDatabase();
	var expected = {};
	try {
		for (var i = 0; i < 300; i++) {
			var aRecord = randomObject(aRandom, 3);
			var anID = db.insertRecord(aRecord);
			expected[anID] = aRecord;
			if (i % 7 == 6) {
				db.deleteRecord(anID - 3);
				delete expected[anID - 3];
			}
		}
		var check = function (theWhen) {
			var aCount = 0;
			for (var id in expected) {
				assertDeepEqual(db.getRecord(Number(id)), expected[id], theWhen + ", record " + id);
				aCount++;
			}
			assertEqual(db.count(), aCount, theWhen);
			db.search().eachRecordUp(function (theID, theRecord) {
				assertDeepEqual(theRecord, expected[theID], theWhen + ", iterated record " + theID);
			});
		};
		check("inserted");
		db = reopen(db);
		check("reopened");
		db.compact();
		check("compacted");
		db = reopen(db);
		check("compacted and reopened");
	}
	catch (e) {
		throw new Error("seed " + aSeed + " (NUV_RECORDS_SEED replays it): " + e.message);
	}
	db.close();
});

test("text that looks like an escape stays text beside a name that needs escapes", function () {
	var db = newDatabase();
	var cases = [
		{ "a\u0001": "\\u0041" },
		{ "\uD800": "back\\slash" },
		{ "\u0000": "\\" },
		{ "x\uDFFF": ["\\u0000", { "\u0002": "\\\\" }] }
	];
	var ids = cases.map(function (theRecord) { return db.insertRecord(theRecord); });
	db.compact();
	ids.forEach(function (theID, i) {
		assertDeepEqual(db.getRecord(theID), cases[i], "record " + theID);
	});
	db.close();
});

test("a record the XML form cannot hold is refused before anything changes", function () {
	var db = newDatabase();
	var first = db.insertRecord(new Book("kept", 1, 1));
	var cyclic = { a: 1 };
	cyclic.self = cyclic;
	var deep = {};
	for (var i = 0, at = deep; i < 1100; i++)
		at = at.next = {};
	var throwing = {};
	Object.defineProperty(throwing, "x", { enumerable: true, get: function () { throw new Error("no x"); } });
	var cases = [
		[undefined, TypeError, /insertRecord: a record cannot be undefined/],
		[function () {}, TypeError, /insertRecord: a record cannot be a function/],
		[cyclic, Error, /insertRecord: the record cannot be stored \(.*cycle/],
		[{ s: Symbol("s") }, TypeError, /insertRecord: the record cannot be stored \(.*symbol/],
		[deep, Error, /insertRecord: the record cannot be stored \(.*deeper/],
		[throwing, Error, /insertRecord: the record cannot be stored \(no x\)/]
	];
	db.flush();
	cases.forEach(function (theCase) {
		var e = assertThrows(function () { db.insertRecord(theCase[0]); }, theCase[2]);
		assert(e instanceof theCase[1], "kind of " + e);
		var u = assertThrows(function () { db.updateRecord(first, theCase[0]); },
			new RegExp(theCase[2].source.replace("insertRecord", "updateRecord")));
		assert(u instanceof theCase[1], "kind of " + u);
	});
	assertEqual(db.nextID, 2, "no identifier was used up");
	assertEqual(db.changes, 0, "nothing changed");
	var strict = newDatabase();
	strict.setGrammars([bookGrammar], XML.grammarsOnly);
	var Other = function () { this.a = 1; };
	Other.prototype = {};
	new XML.Grammar("urn:test:other").add("other", Other.prototype);
	assertThrows(function () { strict.insertRecord(new Other()); }, /insertRecord: the record cannot be stored \(.*unknown element/);
	assertEqual(strict.getRecord(strict.insertRecord(new Book("b", 1, 1))).title, "b");
	strict.close();
	var grammars = [];
	for (i = 0; i < 9; i++)
		grammars.push(bookGrammar);
	assertThrows(function () { db.setGrammars(grammars, 0); }, /setGrammars: 9 grammars given, at most 8/);
	db = reopen(db);
	assertEqual(db.getRecord(first).title, "kept");
	assertEqual(db.insertRecord(new Book("next", 2, 2)), 2);
	db.close();
});

test("records that are not objects are stored, read back and skipped by indexes", function () {
	var db = newDatabase();
	var values = ["text", "", 0, -0, 42.5, NaN, true, false, null, [1, "two"]];
	var ids = values.map(function (theValue) { return db.insertRecord(theValue); });
	var book = db.insertRecord(new Book("Dune", 1965, 9.99, ["spice"]));
	db.createIndex("byTitle");
	db.createIndex("byYear", xdb.integerIndex);
	var check = function (theWhen) {
		ids.forEach(function (theID, i) {
			assertDeepEqual(db.getRecord(theID), values[i], theWhen + ", record " + theID);
		});
		assertDeepEqual(idsOf(db.search("byTitle", "dune")), [book], theWhen);
		assertDeepEqual(idsOf(db.search("byTitle")), [book], theWhen + ", every indexed record");
		assertDeepEqual(idsOf(db.search("byYear", function (y) { return y > 0; })), [book], theWhen);
		assertDeepEqual(idsOf(db.search("byPrice", 9.99)), [book], theWhen + ", full scan");
		assertEqual(db.count(), values.length + 1, theWhen);
	};
	check("inserted");
	var path = db.path;
	db.close();
	FileSystem.deleteFile(path + "_byTitle.xdi");
	db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	capturingTrace(function () { db.open(path); });
	check("reopened with an index refilled");
	db.compact();
	check("compacted");
	db.updateRecord(book, "now a string");
	db.updateRecord(ids[0], new Book("Emma", 1815, 5));
	assertDeepEqual(idsOf(db.search("byTitle")), [ids[0]], "keys follow updates between kinds");
	assertEqual(db.deleteRecord(ids[2]), 0);
	assertEqual(db.getRecord(ids[2]), undefined);
	db.close();
});

test("identifiers that are not integers from 1 to 2^31 - 1 are refused and change nothing", function () {
	var db = newDatabase();
	var first = db.insertRecord(new Book("one", 1, 1));
	db.createIndex("byTitle");
	db.flush();
	var bad = [
		[1.5, RangeError, "1.5"], ["1", TypeError, "\"1\""], [[1], TypeError, "[1]"],
		[NaN, RangeError, "NaN"], [4294967297, RangeError, "4294967297"], [-1, RangeError, "-1"],
		[2147483648, RangeError, "2147483648"], [undefined, TypeError, "undefined"]
	];
	var result = db.search();
	bad.forEach(function (theCase) {
		var calls = {
			getRecord: function () { db.getRecord(theCase[0]); },
			deleteRecord: function () { db.deleteRecord(theCase[0]); },
			updateRecord: function () { db.updateRecord(theCase[0], new Book("x", 2, 2)); },
			"xdb.result.addID": function () { result.addID(theCase[0]); }
		};
		for (var name in calls) {
			var e = assertThrows(calls[name], undefined, name + " of " + theCase[2]);
			assert(e instanceof theCase[1], name + " of " + theCase[2] + " raised " + e);
			assert(e.message.indexOf(name + ": record identifier " + theCase[2] + " ") == 0,
				name + " names the value: " + e.message);
		}
	});
	assertEqual(db.changes, 0, "nothing changed");
	assertEqual(db.nextID, 2);
	assertDeepEqual(idsOf(result), [first]);
	assertEqual(db.getRecord(first).title, "one");
	assertDeepEqual(idsOf(db.search("byTitle", "one")), [first]);
	db.close();
});

test("0 reads and deletes as a missing record; updating a missing record raises", function () {
	var db = newDatabase();
	var first = db.insertRecord(new Book("one", 1, 1));
	db.flush();
	assertEqual(db.getRecord(0), undefined);
	assertEqual(db.deleteRecord(0), undefined);
	assertEqual(db.deleteRecord(-0), undefined);
	[0, 100, first + 1].forEach(function (theID) {
		assertThrows(function () { db.updateRecord(theID, new Book("x", 1, 1)); },
			new RegExp("updateRecord: there is no record " + theID + "$"));
	});
	assertEqual(db.nextID, 2, "nextID did not move");
	assertEqual(db.changes, 0, "nothing changed");
	var result = db.search();
	assertEqual(result.getRecord(5), undefined, "a position outside the set");
	assertEqual(result.getRecord(-1), undefined);
	db.close();
});

test("nextID never passes 2^31 - 1: the database still opens and searches after the last identifier", function () {
	var db = newDatabase();
	db.createIndex("byTitle");
	db.nextID = 2147483645;
	assertEqual(db.insertRecord(new Book("a", 1, 1)), 2147483645);
	assertEqual(db.insertRecord(new Book("b", 1, 1)), 2147483646);
	assertThrows(function () { db.insertRecord(new Book("c", 1, 1)); }, /insertRecord: every record identifier/);
	assertEqual(db.nextID, 2147483647);
	db = reopen(db);
	assertEqual(db.nextID, 2147483647);
	assertDeepEqual(idsOf(db.search("byTitle", "b")), [2147483646]);
	assertEqual(db.search().count(), 2);
	db.updateRecord(2147483646, new Book("d", 1, 1));
	assertEqual(db.getRecord(2147483646).title, "d");
	assertEqual(db.deleteRecord(2147483645).title, "a");
	db.close();
});
