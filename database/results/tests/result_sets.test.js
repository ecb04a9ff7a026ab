// Result sets held in memory: adding, removing, testing and counting identifiers, growth with the
// database, set algebra, listing and walking, and use after close.

// Test fixture: a stand-in for the database object with what result sets use of it: `nextID`
// and `getRecord` (a record per identifier below nextID, undefined otherwise).
function StandInDatabase(theNextID) {
	this.nextID = theNextID;
	this.asked = [];
}
StandInDatabase.prototype.getRecord = function (theID) {
	this.asked.push(theID);
	return theID >= 0 && theID < this.nextID ? { name: "record " + theID } : undefined;
};

function resultOf(theDatabase, theIDs) {
	var aResult = new xdb.Result(theDatabase);
	aResult.addArray(theIDs);
	return aResult;
}

function listOf(theResult) {
	var anArray = [];
	theResult.eachID(function (theID) { anArray.push(theID); });
	return anArray;
}

test("identifiers are added, removed and tested, at the top of a word and of the range", function () {
	var db = new StandInDatabase(64);
	var r = resultOf(db, [0, 31, 32, 63, 64]);
	assertEqual(r.count(), 5);
	assertDeepEqual(listOf(r), [0, 31, 32, 63, 64], "maxID 64 counts and lists bit 64");
	assert(r.testID(64) && r.testID(0) && !r.testID(1));
	assertEqual(r.testID(65), false, "above maxID");
	assertEqual(r.testID(-1), false, "negative");
	r.removeID(31);
	r.removeID(-3);
	r.removeID(1000);
	assertDeepEqual(listOf(r), [0, 32, 63, 64]);
	r.addID(32);
	assertEqual(r.count(), 4, "adding twice keeps one");
});

test("addID beyond maxID adjusts to the database's nextID first", function () {
	var db = new StandInDatabase(10);
	var r = new xdb.Result(db);
	var adjusted = 0;
	r.adjust = function () { adjusted++; xdb.result.adjust.call(this); };
	db.nextID = 500;
	r.addID(11);
	assertEqual(adjusted, 1);
	assert(r.testID(11));
	r.addID(500);
	assertEqual(adjusted, 1, "the bitmap reaches nextID now");
	assertDeepEqual(listOf(r), [11, 500]);
});

test("addID of an identifier beyond the database's nextID grows the bitmap to hold it", function () {
	var db = new StandInDatabase(10);
	var r = resultOf(db, [3]);
	r.addID(100000);
	assertDeepEqual(listOf(r), [3, 100000]);
	assert(!r.testID(100001));
});

test("a negative identifier is refused by addID", function () {
	var r = new xdb.Result(new StandInDatabase(10));
	assertThrows(function () { r.addID(-1); }, /record identifier -1 is not an integer/);
	assertEqual(r.count(), 0);
});

test("and, or and not make new sets and leave their operands alone", function () {
	var db = new StandInDatabase(200);
	var a = resultOf(db, [1, 2, 40, 100, 199]);
	var b = resultOf(db, [2, 3, 100, 150]);
	var cases = [
		{ name: "and", make: function () { return a.and(b); }, ids: [2, 100] },
		{ name: "or", make: function () { return a.or(b); }, ids: [1, 2, 3, 40, 100, 150, 199] },
		{ name: "not", make: function () { return b.not(); }, count: 201 - 4 }
	];
	cases.forEach(function (c) {
		var r = c.make();
		assert(r instanceof xdb.Result && r !== a && r !== b, c.name + " is a new set");
		assertEqual(r.db, db, c.name);
		if (c.ids) assertDeepEqual(listOf(r), c.ids, c.name);
		if (c.count) assertEqual(r.count(), c.count, c.name);
	});
	assertDeepEqual(listOf(a), [1, 2, 40, 100, 199]);
	assertDeepEqual(listOf(b), [2, 3, 100, 150]);
});

test("not of an empty set holds every identifier up to maxID", function () {
	var db = new StandInDatabase(100);
	var r = new xdb.Result(db).not();
	assertEqual(r.count(), 101);
	assertEqual(r.getID(100), 100);
});

test("sets of different sizes: and stops at the smaller, or and not reach the new set's end", function () {
	var small = resultOf(new StandInDatabase(40), [5, 33, 40]);
	var db = new StandInDatabase(1000);
	var large = resultOf(db, [5, 40, 41, 900]);
	assertDeepEqual(listOf(large.and(small)), [5, 40], "higher words of the receiver stay empty");
	assertDeepEqual(listOf(large.or(small)), [5, 33, 40, 41, 900]);
	assertDeepEqual(listOf(small.or(large)), [5, 33, 40], "the new set has the receiver's database range");
	var notSmall = new xdb.Result(db)._not(small);
	assert(!notSmall.testID(40) && notSmall.testID(41) && notSmall.testID(1000));
	assertEqual(notSmall.count(), 1001 - 3);
});

test("a complement gains no identifiers when it grows with the database", function () {
	var db = new StandInDatabase(40);
	var r = new xdb.Result(db).not();
	db.nextID = 60;
	r.addID(60);
	assertEqual(r.count(), 42, "0 to 40, and 60");
	assert(!r.testID(41) && !r.testID(59));
});

test("the list is built lazily and dropped whenever the set changes", function () {
	var db = new StandInDatabase(100);
	var r = resultOf(db, [9, 2, 5]);
	assertEqual(r.contents, null, "not built");
	assertEqual(r.build(), r.contents);
	assertEqual(r.build(), r.contents, "kept while the set is unchanged");
	r.reverse();
	assertEqual(r.getID(0), 9);
	r.addID(7);
	assertEqual(r.contents, null, "addID invalidates");
	assertEqual(r.getID(0), 2, "rebuilt in ascending order");
	var changes = [
		function () { r.removeID(2); },
		function () { r._and(r, r); },
		function () { r._or(r, r); },
		function () { r._not(new xdb.Result(db)); }
	];
	changes.forEach(function (change, i) {
		r.build();
		change();
		assertEqual(r.contents, null, "change " + i);
	});
});

test("getID and getRecord outside the list", function () {
	var db = new StandInDatabase(10);
	var r = resultOf(db, [2, 5]);
	assertEqual(r.getID(-1), -1);
	assertEqual(r.getID(2), -1);
	assertDeepEqual(r.getRecord(1), { name: "record 5" });
	assertEqual(r.getRecord(2), undefined);
	assertEqual(db.asked[db.asked.length - 1], 5, "a position outside asks the database nothing");
});

test("eachID visits in list order and returns the first value that is not null or undefined", function () {
	var r = resultOf(new StandInDatabase(10), [2, 5, 9]);
	var cases = [
		{ answer: undefined, visits: [2, 5, 9], result: undefined },
		{ answer: null, visits: [2, 5, 9], result: undefined },
		{ answer: false, visits: [2], result: false },
		{ answer: 0, visits: [2], result: 0 },
		{ answer: "stop", visits: [2], result: "stop" }
	];
	cases.forEach(function (c) {
		var visits = [];
		var result = r.eachID(function (theID) { visits.push(theID); return c.answer; });
		assertDeepEqual(visits, c.visits, String(c.answer));
		assertEqual(result, c.result, String(c.answer));
	});
});

test("eachRecordUp and eachRecordDown walk identifiers with their records", function () {
	var r = resultOf(new StandInDatabase(10), [2, 5, 9]);
	var up = [], down = [];
	r.eachRecordUp(function (theID, theRecord) { up.push(theID + ":" + theRecord.name); });
	r.eachRecordDown(function (theID, theRecord) { down.push(theID + ":" + theRecord.name); });
	assertDeepEqual(up, ["2:record 2", "5:record 5", "9:record 9"]);
	assertDeepEqual(down, ["9:record 9", "5:record 5", "2:record 2"]);
	assertEqual(r.eachRecordDown(function (theID) { return theID == 5 ? theID : undefined; }), 5);
});

test("an exception of a callback passes on and the list stays built", function () {
	var r = resultOf(new StandInDatabase(10), [1, 2]);
	assertThrows(function () { r.eachID(function () { throw new Error("callback failed"); }); }, /callback failed/);
	assert(r.contents);
});

test("sortID orders the list with the callback; sortRecord returns records and leaves the set's order", function () {
	var db = new StandInDatabase(12);
	var r = resultOf(db, [3, 11, 7, 1]);
	r.sortID(function (a, b) { return b - a; });
	assertDeepEqual(listOf(r), [11, 7, 3, 1]);
	db.nextID = 8;  // record 11 is gone: its position stays undefined and sorts last
	var records = r.sortRecord(function (a, b) { return a.__id - b.__id; });
	assert(Array.isArray(records));
	assertEqual(records.length, 4);
	assertDeepEqual(records.slice(0, 3).map(function (x) { return x.__id; }), [1, 3, 7]);
	assertEqual(records[3], undefined);
	assertEqual(records[0].name, "record 1");
	assertDeepEqual(listOf(r), [11, 7, 3, 1], "the set's own order is unchanged");
});

test("the database accessor returns db", function () {
	var db = new StandInDatabase(3);
	assertEqual(new xdb.Result(db).database, db);
	assertEqual(xdb.result.database, null);
});

test("a closed set raises a clear error, and closing twice does nothing", function () {
	var r = resultOf(new StandInDatabase(10), [1]);
	r.flush();
	r.close();
	r.close();
	var uses = [
		function () { r.count(); },
		function () { r.testID(1); },
		function () { r.addID(1); },
		function () { r.removeID(1); },
		function () { r.getID(0); },
		function () { r.and(r); },
		function () { new xdb.Result(r.db)._not(r); },
		function () { r.data.adjust(20); }
	];
	uses.forEach(function (use, i) {
		assertThrows(use, /closed or has no bitmap/, "use " + i);
	});
});

test("a result whose data is not a bitmap raises instead of reading foreign memory", function () {
	var r = new xdb.Result(new StandInDatabase(10));
	r.data = new r._Content(100);
	assertThrows(function () { r.count(); }, /not a bitmap/);
	r.data = {};
	assertThrows(function () { r.testID(3); }, /closed or has no bitmap/);
});

test("the bitmap constructors refuse a negative maximum", function () {
	assertThrows(function () { new xdb.result._Result(-1); }, /negative/);
	assertThrows(function () { new xdb.Result(new StandInDatabase(1)).data.adjust(-5); }, /negative/);
});

test("identifiers above the database's nextID stay members when the set is adjusted", function () {
	var db = new StandInDatabase(10);
	var r = new xdb.Result(db);
	r.addID(150);
	r.addID(20);    // adjust() to nextID 10 must not hide 150
	r.adjust();
	assertEqual(r.count(), 2);
	assert(r.testID(150));
});

// A set of few identifiers is kept as a list and becomes a bitmap past a limit (64 identifiers
// for a database this small); every operation answers the same on either side of it.
test("sets on either side of the list limit answer every operation alike", function () {
	var db = new StandInDatabase(300);
	function evens(theCount, theFirst) {
		var anArray = [];
		for (var i = 0; i < theCount; i++) anArray.push(theFirst + 2 * i);
		return anArray;
	}
	function model(theIDs) {
		var aSet = {};
		theIDs.forEach(function (theID) { aSet[theID] = true; });
		return aSet;
	}
	function range(theTest) {
		var anArray = [];
		for (var i = 0; i <= 300; i++) if (theTest(i)) anArray.push(i);
		return anArray;
	}
	[1, 63, 64, 65, 140].forEach(function (aCount) {
		var aIDs = evens(aCount, 1), bIDs = evens(70, 41);
		// Added out of order and twice: the set still lists each once, ascending.
		var a = resultOf(db, aIDs.slice().reverse().concat(aIDs)), b = resultOf(db, bIDs);
		var inA = model(aIDs), inB = model(bIDs);
		var name = aCount + " identifiers";
		assertEqual(a.count(), aCount, name);
		assertDeepEqual(listOf(a), aIDs, name);
		assert(a.testID(aIDs[aCount - 1]) && !a.testID(aIDs[aCount - 1] + 1), name + ": testID");
		assertDeepEqual(listOf(a.and(b)), range(function (i) { return inA[i] && inB[i]; }), name + ": and");
		assertDeepEqual(listOf(a.or(b)), range(function (i) { return inA[i] || inB[i]; }), name + ": or");
		assertDeepEqual(listOf(a.not()), range(function (i) { return !inA[i]; }), name + ": not");
		a.sortID(function (x, y) { return y - x; });
		assertDeepEqual(listOf(a), aIDs.slice().reverse(), name + ": sortID");
		a.removeID(aIDs[0]);
		assertDeepEqual(listOf(a), aIDs.slice(1), name + ": removeID restores ascending order");
	});
});
