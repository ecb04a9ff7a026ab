// The library of prepare.js at NUV_READ_ONLY_DB, in a place that refuses writes: an open without
// a mode opens it for reading, and writes raise NUV_READ_ONLY_CODE.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/read_only_checks.js");

var path = Nuv.getenv("NUV_READ_ONLY_DB");
var code = Number(Nuv.getenv("NUV_READ_ONLY_CODE"));

function openDatabase() {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(path);
	return db;
}

test("a database that cannot be written opens for reading", function () {
	checkReadOnlyUse(openDatabase(), code);
});

test("several opens read it at once", function () {
	var first = openDatabase(), second = openDatabase();
	assertEqual(first.getRecord(3).title, "Abc");
	assertEqual(second.getRecord(3).title, "Abc");
	first.close();
	second.close();
});

test("creating a database over it fails and leaves it", function () {
	var before = databaseFiles(path);
	assertThrows(function () { new xdb.Database().create(path); });
	assertDeepEqual(databaseFiles(path), before);
});
