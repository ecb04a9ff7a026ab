// A small library for the read-only suites, and the checks of reading it through a database
// opened for reading. Needs fixtures.js.

// Fills a new database at thePath with three books and two declared indexes, and closes it.
function writeReadOnlyLibrary(thePath) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.create(thePath);
	db.createIndex("byTitle", xdb.defaultIndex);
	db.createIndex("byYear", xdb.integerIndex);
	db.insertRecord(new Book("Dune", 1965, 9.99, ["desert", "spice"]));
	db.insertRecord(new Book("Emma", 1815, 5, ["marriage"]));
	db.insertRecord(new Book("Abc", 1965, 7, []));
	db.close();
}

// The bytes of every file of the database at thePath, by file name.
function databaseFiles(thePath) {
	var aFolder = thePath.slice(0, thePath.lastIndexOf("/"));
	var aBase = thePath.slice(aFolder.length + 1);
	var aFiles = {};
	FileSystem.listDirectory(aFolder).forEach(function (theName) {
		if (theName.indexOf(aBase) == 0)
			aFiles[theName] = bytesOf(FileSystem.readChunk(aFolder + "/" + theName));
	});
	return aFiles;
}

// db is open for reading on the library of writeReadOnlyLibrary: every read answers, every write
// raises an error with theCode and changes no byte of any file, also after flush and close.
function checkReadOnlyUse(db, theCode) {
	var aBefore = databaseFiles(db.path);
	assert(db.readOnly, "readOnly");
	assertEqual(db.count(), 3);
	assertEqual(db.getRecord(2).title, "Emma");
	assertDeepEqual(idsOf(db.search("byTitle", "dune")), [1], "search by a declared index");
	assertDeepEqual(idsOf(db.search("byYear", 1965)), [1, 3]);
	assertDeepEqual(idsOf(db.partialSearch("byTitle", "e")), [2]);
	assertDeepEqual(idsOf(db.search("byWord", "spice")), [1], "full scan by a record method");
	var aTitles = [];
	db.search().eachRecordUp(function (theID, theRecord) { aTitles.push(theRecord.title); });
	assertDeepEqual(aTitles, ["Dune", "Emma", "Abc"]);
	var aWrites = {
		insertRecord: function () { db.insertRecord(new Book("New", 2000, 1)); },
		insertRecords: function () { db.insertRecords([new Book("New", 2000, 1)]); },
		updateRecord: function () { db.updateRecord(1, new Book("Changed", 1, 1)); },
		deleteRecord: function () { db.deleteRecord(1); },
		"deleteRecord of a missing record": function () { db.deleteRecord(99); },
		createIndex: function () { db.createIndex("byPrice", xdb.numberIndex); },
		deleteIndex: function () { db.deleteIndex("byTitle"); },
		optimizeIndex: function () { db.optimizeIndex("byTitle"); },
		compact: function () { db.compact(); }
	};
	for (var aName in aWrites) {
		var anError = assertThrows(aWrites[aName], /read-only/, aName);
		assertEqual(anError.code, theCode, aName + " error code");
	}
	assertEqual(db.nextID, 4, "a refused insert takes no identifier");
	assertEqual(db.count(), 3);
	db.flush();
	assertDeepEqual(databaseFiles(db.path), aBefore, "flush writes nothing");
	var aPath = db.path;
	db.close();
	assertDeepEqual(databaseFiles(aPath), aBefore, "close writes nothing");
}
