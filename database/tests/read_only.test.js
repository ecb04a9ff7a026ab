// Databases opened for reading: reads, refused writes, and who may open a database at once.
// Read-only files, folders and file systems are in mounts/.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/read_only_checks.js");

var kEBADF = 9;

function openDatabase(thePath, theMode) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(thePath, theMode);
	return db;
}

test("a database opened for reading answers reads and refuses every write", function () {
	var path = scratchPath("library");
	writeReadOnlyLibrary(path);
	checkReadOnlyUse(openDatabase(path, xdb.readOnly), kEBADF);
	var db = openDatabase(path);
	assert(!db.readOnly, "a later open without the mode writes again");
	db.insertRecord(new Book("New", 2000, 1));
	db.close();
});

test("readers share a database; a writer excludes readers and readers exclude a writer", function () {
	var path = scratchPath("library");
	writeReadOnlyLibrary(path);
	var first = openDatabase(path, xdb.readOnly);
	var second = openDatabase(path, xdb.readOnly);
	assertEqual(second.getRecord(1).title, "Dune");
	assertThrows(function () { openDatabase(path); }, /already open in this process/, "writer while readers read");
	first.close();
	assertThrows(function () { openDatabase(path); }, /already open in this process/, "writer while one reader reads");
	second.close();
	var writer = openDatabase(path);
	assertThrows(function () { openDatabase(path, xdb.readOnly); }, /already open in this process/, "reader while a writer writes");
	writer.close();
	openDatabase(path, xdb.readOnly).close();
});

test("a database that needs a repair is not opened for reading, and is left as it was", function () {
	var path = scratchPath("library");
	writeReadOnlyLibrary(path);
	var cases = {
		"without trailer": function () {
			var db = openDatabase(path);
			db.insertRecord(new Book("Cut", 1, 1));
			db._abandon();
		},
		"without primary index": function () {
			FileSystem.deleteFile(path + ".xdi");
		}
	};
	for (var aName in cases) {
		cases[aName]();
		var before = databaseFiles(path);
		var error;
		capturingTrace(function () {
			error = assertThrows(function () { openDatabase(path, xdb.readOnly); }, /needs a repair/, aName);
		});
		assertEqual(error.code, kEBADF, aName);
		assertDeepEqual(databaseFiles(path), before, aName + ": nothing written");
		capturingTrace(function () { openDatabase(path).close(); });
		var reader = openDatabase(path, xdb.readOnly);
		assertEqual(reader.count(), 4, aName + ": repaired by a writer");
		reader.close();
	}
});

test("an index file that cannot be read is left out of a read-only open", function () {
	var path = scratchPath("library");
	writeReadOnlyLibrary(path);
	FileSystem.deleteFile(path + "_byYear.xdi");
	var db;
	var traced = capturingTrace(function () { db = openDatabase(path, xdb.readOnly); });
	assert(/index .*_byYear left out/.test(traced), traced);
	assert(!FileSystem.getFileInfo(path + "_byYear.xdi"), "no file created");
	assertDeepEqual(idsOf(db.search("byYear", 1965)), [1, 3], "searched by a full scan");
	db.close();
});
