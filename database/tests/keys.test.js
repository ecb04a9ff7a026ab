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
