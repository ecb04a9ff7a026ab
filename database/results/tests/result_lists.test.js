// Result lists (xdb.result._content) and ordering result sets by index keys (sort, unique).

// Test fixture: a sorting array holding `theValues` (element = sort value of that identifier).
function sortingArrayOf(theValues) {
	var anArray = new xdbBtree.SortingArray(theValues.length);
	theValues.forEach(function (theValue, theID) { anArray.setValue(theID, theValue); });
	return anArray;
}

// Test fixture: a stand-in for the database object, with the sort-key resolution result sets
// use: a key is an index name, or an object naming `by` and `order`; `calls` records the calls.
function StandInDatabase(theNextID, theIndexes) {
	this.nextID = theNextID;
	this.indexes = theIndexes;
	this.calls = [];
}
StandInDatabase.prototype.getSortingArray = function (theKey) {
	this.calls.push("array");
	return this.indexes[typeof theKey == "string" ? theKey : theKey.by];
};
StandInDatabase.prototype.getSortingOrder = function (theKey) {
	this.calls.push("order");
	return typeof theKey == "string" ? xdb.ascending : theKey.order;
};

function idsOf(theResult) {
	var anArray = [];
	theResult.eachID(function (theID) { anArray.push(theID); });
	return anArray;
}

function resultOf(theDatabase, theIDs) {
	var aResult = new xdb.Result(theDatabase);
	aResult.addArray(theIDs);
	return aResult;
}

function listOf(theIDs) {
	var aList = new xdb.result._Content(theIDs.length);
	var aResult = resultOf({ nextID: 1000 }, theIDs);
	aResult.buildAux(aList);
	return aList;
}

function entriesOf(theList) {
	var anArray = [];
	for (var i = 0; i < theList.length; i++)
		anArray.push(theList.getAt(i));
	return anArray;
}

test("a new list holds -1 everywhere; getAt outside it is -1", function () {
	var aList = new xdb.result._Content(3);
	assertEqual(aList.length, 3);
	assertDeepEqual(entriesOf(aList), [-1, -1, -1]);
	assertEqual(aList.getAt(3), -1);
	assertEqual(aList.getAt(-1), -1);
	assertEqual(new xdb.result._Content(0).getAt(0), -1);
});

test("a list that cannot be allocated has no entries, and a result refuses to build from it", function () {
	var aList = new xdb.result._Content(-5);
	assertEqual(aList.length, 0);
	assertEqual(aList.getAt(0), -1);
	aList.reverse();
	var r = resultOf({ nextID: 10 }, [1, 2]);
	assertThrows(function () { r.buildAux(aList); }, /could not be allocated/);
	r._Content = function () { return aList; };
	assertThrows(function () { r.getID(0); }, /could not be allocated/);
	assertEqual(r.contents, null, "no empty list is kept in place of the set");
});

test("the list's own count bounds it, not the script's length", function () {
	var aList = listOf([4, 8]);
	aList.length = 1000;
	assertEqual(aList.getAt(500), -1);
	assertEqual(aList.getAt(1), 8);
});

test("buildAux fills from entry 0 in ascending order and stops at the list's length", function () {
	var aList = new xdb.result._Content(2);
	resultOf({ nextID: 100 }, [70, 3, 40]).buildAux(aList);
	assertDeepEqual(entriesOf(aList), [3, 40]);
	var aLonger = new xdb.result._Content(4);
	resultOf({ nextID: 100 }, [70, 3]).buildAux(aLonger);
	assertDeepEqual(entriesOf(aLonger), [3, 70, -1, -1]);
});

test("reverse reverses in place, the middle of an odd length staying", function () {
	[[[], []], [[1], [1]], [[1, 2], [2, 1]], [[1, 2, 3], [3, 2, 1]], [[1, 2, 3, 4], [4, 3, 2, 1]]].forEach(function (c) {
		var aList = listOf(c[0]);
		aList.reverse();
		assertDeepEqual(entriesOf(aList), c[1]);
	});
});

test("sort with a script comparison", function () {
	var cases = [
		{ ids: [3, 1, 2], compare: function (a, b) { return a - b; }, sorted: [1, 2, 3] },
		{ ids: [3, 1, 2], compare: function (a, b) { return b - a; }, sorted: [3, 2, 1] },
		{ ids: [5, 10, 15, 20], compare: function (a, b) { return (a % 10) - (b % 10); }, sorted: null },
		{ ids: [], compare: function () { throw new Error("not called"); }, sorted: [] }
	];
	cases.forEach(function (c, i) {
		var r = resultOf({ nextID: 100 }, c.ids);
		r.sortID(c.compare);
		var got = idsOf(r);
		if (c.sorted) assertDeepEqual(got, c.sorted, "case " + i);
		else assertDeepEqual(got.map(function (x) { return x % 10; }), [0, 0, 5, 5], "case " + i);
	});
});

test("sort calls the comparison with the candidate first and undefined as this", function () {
	var r = resultOf({ nextID: 100 }, [1, 2]);
	var seen = [];
	r.sortID(function (a, b) { seen.push([this === undefined || this === globalThis, a, b]); return 0; });
	assertEqual(seen.length, 1);
	assert(seen[0][0], "no receiver");
});

test("sort of many identifiers, in order and reversed, finishes with few comparisons", function () {
	var anIDs = [];
	for (var i = 1; i <= 20000; i++) anIDs.push(i);
	var r = resultOf({ nextID: 20001 }, anIDs);
	var calls = 0;
	r.reverse();
	r.sortID(function (a, b) { calls++; return a - b; });
	assertEqual(r.getID(0), 1);
	assertEqual(r.getID(19999), 20000);
	assert(calls < 1000000, calls + " comparisons");
});

test("an exception of the comparison passes to the caller", function () {
	var r = resultOf({ nextID: 100 }, [3, 1, 2]);
	assertThrows(function () { r.sortID(function () { throw new Error("compare failed"); }); }, /compare failed/);
	assertEqual(r.build().length, 3);
});

// Sort values by identifier 0..6 (-1: not in the index).
var kByType = [-1, 2, 1, 2, 0, 1, -1];
var kByDate = [-1, 0, 5, 3, 9, 4, 1];

function sortedBy(theKeys, theIDs) {
	var db = new StandInDatabase(7, { type: sortingArrayOf(kByType), date: sortingArrayOf(kByDate) });
	var r = resultOf(db, theIDs);
	var returned = r.sort.apply(r, theKeys);
	assertEqual(returned, r, "sort returns the receiver");
	return idsOf(r);
}

test("sort by several keys, each ascending or descending", function () {
	var all = [0, 1, 2, 3, 4, 5, 6];
	var cases = [
		{ keys: ["type"], check: function (ids) { return ids.map(function (x) { return kByType[x]; }).join(); }, sorted: "-1,-1,0,1,1,2,2" },
		{ keys: ["type", "date"], sorted: [0, 6, 4, 5, 2, 1, 3] },
		{ keys: ["type", { by: "date", order: xdb.descending }], sorted: [6, 0, 4, 2, 5, 3, 1] },
		{ keys: [{ by: "type", order: xdb.descending }, "date"], sorted: [1, 3, 5, 2, 4, 0, 6] },
		{ keys: ["date"], sorted: [0, 1, 6, 3, 5, 2, 4] }
	];
	cases.forEach(function (c) {
		var got = sortedBy(c.keys, all);
		if (c.check) assertEqual(c.check(got), c.sorted, JSON.stringify(c.keys));
		else assertDeepEqual(got, c.sorted, JSON.stringify(c.keys));
	});
});

test("a key without a sorting array ends the keys: a missing first key sorts nothing", function () {
	var ids = [6, 2, 4, 1];
	assertDeepEqual(sortedBy(["missing", "date"], ids), [1, 2, 4, 6], "ascending order kept");
	assertDeepEqual(sortedBy(["date", "missing", "type"], ids), [1, 6, 2, 4], "date only");
});

test("identifiers beyond the sorting array sort as having no key", function () {
	var db = new StandInDatabase(7, { date: sortingArrayOf(kByDate) });
	var r = new xdb.Result(db).not();   // every identifier up to nextID, which no index holds
	r.sort({ by: "date", order: xdb.descending });
	assertDeepEqual(idsOf(r).slice(0, 3), [4, 2, 5]);
	assertEqual(r.count(), 8);
	var tail = idsOf(r).slice(6).sort();
	assertDeepEqual(tail, [0, 7], "no key: last when descending");
});

test("more than 256 keys raise an Error; 256 are accepted", function () {
	var db = new StandInDatabase(7, { date: sortingArrayOf(kByDate) });
	var r = resultOf(db, [1, 2, 3]);
	var keys = [];
	for (var i = 0; i < 256; i++) keys.push("date");
	r.sort.apply(r, keys);
	assertDeepEqual(idsOf(r), [1, 3, 2]);
	keys.push("date");
	assertThrows(function () { r.sort.apply(r, keys); }, /more than 256 sort keys/);
});

test("a key whose array has no ranks raises an Error", function () {
	var db = new StandInDatabase(7, { plain: {} });
	var r = resultOf(db, [1, 2]);
	assertThrows(function () { r.sort("plain"); }, /no ranks/);
});

test("sort calls build after resolving every key, and passes on their errors", function () {
	var db = new StandInDatabase(7, { date: sortingArrayOf(kByDate) });
	var r = resultOf(db, [1, 2]);
	var builds = 0;
	r.build = function () { builds++; db.calls.push("build"); return xdb.result.build.call(this); };
	r.sort("date", "date");
	assertDeepEqual(db.calls, ["array", "order", "array", "order", "build"]);
	db.getSortingOrder = function () { throw new Error("order failed"); };
	assertThrows(function () { r.sort("date"); }, /order failed/);
});

test("unique keeps one identifier per sort value", function () {
	var values = [-1, -1, -1, -1, -1, 2, 2, 3];
	var db = new StandInDatabase(8, { kind: sortingArrayOf(values) });
	var r = resultOf(db, [5, 6, 7]);
	var u = r.unique("kind");
	assert(u instanceof xdb.Result && u !== r);
	assertEqual(u.db, db);
	var ids = idsOf(u);
	assertEqual(ids.length, 2);
	assert(ids[0] == 5 || ids[0] == 6, "one of 5 and 6");
	assertEqual(ids[1], 7);
	assertEqual(r.count(), 3, "the receiver keeps its identifiers");
});

test("unique drops identifiers without a key when they come first, keeps one when descending", function () {
	var values = [-1, -1, 0, 1, 1];
	var db = new StandInDatabase(5, { kind: sortingArrayOf(values) });
	var r = resultOf(db, [0, 1, 2, 3, 4]);
	assertDeepEqual(idsOf(r.unique("kind")).map(function (x) { return values[x]; }), [0, 1]);
	var down = idsOf(r.unique({ by: "kind", order: xdb.descending }));
	assertDeepEqual(down.map(function (x) { return values[x]; }).sort(), [-1, 0, 1]);
	assertDeepEqual(idsOf(r).map(function (x) { return values[x]; }), [1, 1, 0, -1, -1], "the receiver's list stays in key order");
});

test("unique with a key that has no sorting array raises an Error", function () {
	var r = resultOf(new StandInDatabase(5, {}), [1, 2]);
	assertThrows(function () { r.unique("missing"); }, /no sorting array/);
});
