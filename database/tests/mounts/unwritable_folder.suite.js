// The library of prepare.js at NUV_FOLDER_DB: its files may be written, its folder may not, so an
// index file cannot be created there.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

var path = Nuv.getenv("NUV_FOLDER_DB");

function openDatabase() {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(path);
	return db;
}

test("a createIndex refused by the folder declares nothing, and the database opens again", function () {
	var db = openDatabase();
	assert(!db.readOnly, "the files can be written");
	var error = assertThrows(function () { db.createIndex("byPrice", xdb.numberIndex); });
	assertEqual(error.code, 13, String(error));
	assertEqual(db.indexes.hasIndex("byPrice"), undefined);
	var id = db.insertRecord(new Book("Walden", 1854, 3));
	db.close();
	var log = capturingTrace(function () { db = openDatabase(); });
	assertEqual(log, "");
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }), ["byTitle", "byYear"]);
	assertDeepEqual(idsOf(db.search("byTitle", "walden")), [id]);
	db.close();
});
