// Failed operations, damaged trailers and crafted files: the database stays as it was, openable,
// with every readable record and every index declaration it can recover.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

function word(bytes, at) {
	return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

function openAgain(thePath) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(thePath);
	return db;
}

// Five books, three indexes of three kinds (one with its own key size), two free blocks.
function writeLibrary() {
	var db = newDatabase();
	db.createIndex("byTitle", xdb.defaultIndex, { keySize: 24 });
	db.createIndex("byYear", xdb.integerIndex | xdb.uniqueIndex);
	db.createIndex("byWord", xdb.caseSensitive);
	[["Dune", 1965, ["Spice"]], ["Emma", 1815, ["ball"]], ["Ulysses", 1922, []],
		["Beloved", 1987, ["Ghost"]], ["Walden", 1854, ["pond"]], ["Ivanhoe", 1819, []]]
		.forEach(function (b) { db.insertRecord(new Book(b[0], b[1], 1, b[2])); });
	db.deleteRecord(3);
	db.deleteRecord(5);
	return db;
}

// The library of writeLibrary answers every search as written.
function checkLibrary(db, theMessage) {
	assertDeepEqual(idsOf(db.search()).slice(0, 4), [1, 2, 4, 6], theMessage + ": records");
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }).sort(),
		["byTitle", "byWord", "byYear"], theMessage + ": declarations");
	assertDeepEqual(idsOf(db.search("byTitle", "BELOVED")), [4], theMessage + ": byTitle");
	assertEqual(db.indexes.getIndex("byTitle").keySize, 24, theMessage + ": key size");
	assertDeepEqual(idsOf(db.search("byYear", 1815)), [2], theMessage + ": byYear");
	assertDeepEqual(idsOf(db.search("byWord", "Ghost")), [4], theMessage + ": byWord");
	assertDeepEqual(idsOf(db.search("byWord", "ghost")), [], theMessage + ": byWord keeps case");
}

// After checkLibrary: an index recovered as unique still refuses a second record of a key.
function checkUnique(db, theMessage) {
	var anID = db.insertRecord(new Book("Emma", 1815, 1));
	assertDeepEqual(idsOf(db.search("byYear", 1815)), [2], theMessage + ": byYear is still unique");
	db.deleteRecord(anID);
}

test("a createIndex whose file cannot be made leaves no declaration, and the database opens", function () {
	var db = newDatabase();
	db.insertRecord(new Book("Dune", 1965, 1));
	FileSystem.makeDirectory(db.path + "_byYear.xdi");  // in the way of the index file
	assertThrows(function () { db.createIndex("byYear", xdb.integerIndex); });
	assertEqual(db.indexes.hasIndex("byYear"), undefined);
	db.createIndex("byTitle");
	var log = capturingTrace(function () { db = reopen(db); });
	assertEqual(log, "");
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }), ["byTitle"]);
	assert(FileSystem.getFileInfo(db.path + "_byYear.xdi").directory, "what was in the way stays");
	db.close();
});

test("a compact that fails on a damaged record leaves every index complete", function () {
	var db = newDatabase();
	db.createIndex("byTitle");
	var ids = ["a", "b", "c", "d", "e"].map(function (t) { return db.insertRecord(new Book(t, 1, 1)); });
	db.deleteRecord(ids[0]);
	// The XML of the second record is made unreadable.
	var offset = db.primary.search(ids[1]);
	FileSystem.writeChunk(db.path + ".xdb", new Uint8Array([0x26, 0x26, 0x26, 0x26]), offset + 12);
	var log = capturingTrace(function () {
		assertThrows(function () { db.compact(); });
	});
	["c", "d", "e"].forEach(function (t, i) {
		assertDeepEqual(idsOf(db.search("byTitle", t)), [ids[i + 2]], t);
	});
	assert(log.indexOf("# ERROR: record " + ids[1] + " of ") >= 0, log);
	capturingTrace(function () { db = reopen(db); });
	["c", "d", "e"].forEach(function (t, i) {
		assertDeepEqual(idsOf(db.search("byTitle", t)), [ids[i + 2]], t + " after reopen");
	});
	assertEqual(db.count(), 4, "the damaged record is kept");
	db.close();
});

test("a partly written trailer is rebuilt, with the index declarations from the index files", function () {
	var db = writeLibrary();
	var path = db.path;
	db.close();
	var whole = bytesOf(FileSystem.readChunk(path + ".xdb"));
	var dataSize = word(whole, 0);
	var table = dataSize + 16, tableSize = word(whole, table + 0);
	var free = table + tableSize;
	var cuts = {
		"inside the head": dataSize + 10,
		"after the head": table,
		"after the table's header": table + 8,
		"inside a description": table + 12,
		"without the free list": free,
		"inside the free list": free + 12,
		"one byte short": whole.length - 1
	};
	for (var aName in cuts) {
		FileSystem.writeChunk(path + ".xdb", new Uint8Array(whole.slice(0, cuts[aName])));
		var log = capturingTrace(function () { db = openAgain(path); });
		assert(log.indexOf("# ERROR: Couldn't read database headers") == 0, aName + ": " + log);
		assert(/declaring index .*_byYear again from its file/.test(log), aName + ": " + log);
		assert(db.free.first, aName + ": free blocks found again");
		checkLibrary(db, aName);
		checkUnique(db, aName);
		db.close();
		db = openAgain(path);
		checkLibrary(db, aName + ", reopened");
		db.close();
	}
});

test("declarations are recovered from index files of this database only", function () {
	var db = writeLibrary();
	var path = db.path;
	// Files that look like index files of this database but are not.
	var other = new xdb.Database();
	other.create(path + "_by");
	other.createIndex("Year");
	other.close();
	FileSystem.writeChunk(path + "_junk.xdi", new Chunk("not an index file"));
	db.flush();
	db.insertRecord(new Book("Late", 2001, 1));  // cuts the trailer
	db._abandon();
	capturingTrace(function () { db = openAgain(path); });
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }).sort(), ["byTitle", "byWord", "byYear"]);
	assertDeepEqual(idsOf(db.search("byYear", 2001)), [7]);
	assertEqual(bytesOf(FileSystem.readChunk(path + "_junk.xdi")).length, 17, "left alone");
	db.close();
	other.open(path + "_by");
	assertDeepEqual(other.indexes.items.map(function (i) { return i.name; }), ["Year"]);
	other.close();
});

test("close writes every file it can, closes them all and raises the first write error", function () {
	var db = writeLibrary();
	var path = db.path;
	db.writeDatabase = function () { throw new Error("disk failure"); };
	assertThrows(function () { db.flush(); }, /disk failure/, "flush");
	assertThrows(function () { db.close(); }, /disk failure/, "close");
	assert(!db._isOpen(), "the records file is closed");
	var log = capturingTrace(function () { db = openAgain(path); });
	assert(log.indexOf("# ERROR: Couldn't read database headers") == 0, log);
	checkLibrary(db, "after the failed close");
	db.close();
});

test("createIndex refuses names that would leave the database's folder", function () {
	var db = newDatabase();
	var folder = db.path.slice(0, db.path.lastIndexOf("/"));
	var before = FileSystem.listDirectory(folder);
	var names = ["", "a/b", "/etc/passwd", "a\\b", "..", "x..y", "nul\u0000x", "tab\tx", "del\u007fx",
		"\ud800", new Array(256).join("n")];
	names.forEach(function (name) {
		assertThrows(function () { db.createIndex(name); }, /refused/, JSON.stringify(name));
	});
	assertDeepEqual(db.indexes.items, []);
	db.createIndex("élan-ok.2");
	assertEqual(db.search("élan-ok.2", "x").count(), 0);
	db.close();
	var allowed = db.path.slice(folder.length + 1) + "_élan-ok.2.xdi";
	var added = FileSystem.listDirectory(folder).filter(function (f) { return before.indexOf(f) < 0; });
	assert(added.every(function (f) { return f == allowed; }), "files made: " + added);
	assert(FileSystem.getFileInfo(folder + "/" + allowed), allowed);
});

test("an index table naming a file outside the folder is dropped with a trace line", function () {
	var db = newDatabase();
	var path = db.path;
	var folder = path.slice(0, path.lastIndexOf("/"));
	var crafted = "x/../../victim";
	db.createIndex("abcdefghijklmn");  // as long as the crafted name
	db.createIndex("byTitle");
	db.insertRecord(new Book("Dune", 1965, 1));
	db.close();
	FileSystem.makeDirectory(path + "_x");
	var victim = folder + "/../victim.xdi";
	FileSystem.writeChunk(victim, new Chunk("precious"));
	var bytes = bytesOf(FileSystem.readChunk(path + ".xdb"));
	var text = String.fromCharCode.apply(null, bytes);
	var at = text.indexOf("abcdefghijklmn");
	for (var i = 0; i < crafted.length; i++)
		bytes[at + i] = crafted.charCodeAt(i);
	FileSystem.writeChunk(path + ".xdb", new Uint8Array(bytes));
	var log = capturingTrace(function () { db = openAgain(path); });
	assert(log.indexOf("# ERROR: index name \"x/../../victim\" refused") == 0, log);
	assertDeepEqual(db.indexes.items.map(function (i) { return i.name; }), ["byTitle"]);
	assertDeepEqual(idsOf(db.search("byTitle", "dune")), [1]);
	db.close();
	assertEqual(String.fromCharCode.apply(null, bytesOf(FileSystem.readChunk(victim))), "precious");
	FileSystem.deleteFile(victim);
});

test("a bitmap file is never one of the database's own files", function () {
	var db = newDatabase();
	db.createIndex("byTitle");
	db.insertRecord(new Book("Dune", 1965, 1));
	db.flush();
	var folder = db.path.slice(0, db.path.lastIndexOf("/"));
	var base = db.path.slice(folder.length + 1);
	[db.path + ".xdb", db.path + ".xdi", db.path + "_byTitle.xdi", folder + "/./" + base + ".xdb",
		folder + "//" + base + ".xdi"].forEach(function (file) {
		var before = bytesOf(FileSystem.readChunk(file));
		var error = assertThrows(function () { new xdb.Bitmap(db, file); }, /is a file of the database/, file);
		assertEqual(error.code, 22, file);
		assertDeepEqual(bytesOf(FileSystem.readChunk(file)), before, file + " unchanged");
	});
	var bitmap = new xdb.Bitmap(db, db.path + "-saved.bits");
	bitmap.addID(1);
	bitmap.close();
	assertDeepEqual(idsOf(db.search("byTitle", "dune")), [1]);
	db.close();
});
