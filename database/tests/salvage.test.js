// Damaged records files open with what can be read; verify() finds what disagrees between the
// files, and repair() rebuilds it.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

function openAgain(thePath) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(thePath);
	return db;
}

// Six books with a title index; returns the closed database's path and each record's atom
// [offset, end).
function writeShelf() {
	var db = newDatabase();
	db.createIndex("byTitle");
	var atoms = {};
	["Dune", "Emma", "Ulysses", "Beloved", "Walden", "Ivanhoe"].forEach(function (t, i) {
		var id = db.insertRecord(new Book(t, 1900 + i, 1));
		var offset = db.primary.search(id);
		db.setOffset(offset);
		atoms[id] = [offset, offset + db.makeRecordFromFile().getSize()];
	});
	var path = db.path;
	var dataSize = db.dataSize;
	db.close();
	return { path: path, atoms: atoms, dataSize: dataSize };
}

var titles = { 1: "Dune", 2: "Emma", 3: "Ulysses", 4: "Beloved", 5: "Walden", 6: "Ivanhoe" };

// Every record of the shelf that theKept says survives reads back, by identifier and by index.
function checkShelf(db, theKept, theMessage) {
	assertDeepEqual(idsOf(db.search()), theKept, theMessage + ": records");
	theKept.forEach(function (id) {
		assertEqual(db.getRecord(id).title, titles[id], theMessage + ": record " + id);
		assertDeepEqual(idsOf(db.search("byTitle", titles[id])), [id], theMessage + ": index " + id);
	});
	var report = db.verify();
	assert(report.ok, theMessage + ": " + report.problems.join("; "));
}

test("a records file cut at any length opens with every record before the cut", function () {
	var shelf = writeShelf();
	var whole = FileSystem.readChunk(shelf.path + ".xdb").toArrayBuffer();
	var cuts = [];
	for (var cut = 8; cut < whole.byteLength; cut += 5)
		cuts.push(cut);
	for (var id in shelf.atoms)
		cuts.push(shelf.atoms[id][1]);  // at the end of each record
	cuts.forEach(function (cut) {
		FileSystem.writeChunk(shelf.path + ".xdb", whole.slice(0, cut));
		var db;
		var log = capturingTrace(function () { db = openAgain(shelf.path); });
		var kept = [];
		for (var id in shelf.atoms) {
			if (shelf.atoms[id][1] <= cut)
				kept.push(Number(id));
		}
		if (cut < shelf.dataSize) {
			assert(log.indexOf(".xdb ends at " + cut + " inside its records region") >= 0, cut + ": " + log);
			if (kept.length < 6 && shelf.atoms[kept.length + 1][0] < cut)
				assert(/damaged at offset \d+: the \d+ bytes to the end of the records are cut off/.test(log), cut + ": " + log);
		}
		else
			assert(log.indexOf("Couldn't read database headers") >= 0 || cut == whole.byteLength, cut + ": " + log);
		checkShelf(db, kept, "cut at " + cut);
		db.close();
		db = openAgain(shelf.path);
		checkShelf(db, kept, "cut at " + cut + ", reopened");
		db.close();
	});
});

test("a damaged atom header loses only its record, with and without the trailer", function () {
	var damages = {
		"size 0": [0, 0, 0, 0],
		"size past the end": [0x7f, 0, 0, 0],
		"size one short": null,
		"unknown type": "JUNK"
	};
	[true, false].forEach(function (keepTrailer) {
		for (var aName in damages) {
			var shelf = writeShelf();
			var at = shelf.atoms[3][0];
			var bytes = damages[aName];
			if (bytes === null) {
				var size = shelf.atoms[3][1] - at - 1;
				bytes = [size >>> 24, (size >>> 16) & 255, (size >>> 8) & 255, size & 255];
			}
			else if (typeof bytes == "string") {
				bytes = bytes.split("").map(function (c) { return c.charCodeAt(0); });
				at += 4;
			}
			FileSystem.writeChunk(shelf.path + ".xdb", new Uint8Array(bytes), at);
			if (!keepTrailer)
				FileSystem.writeChunk(shelf.path + ".xdb",
					FileSystem.readChunk(shelf.path + ".xdb").toArrayBuffer().slice(0, shelf.dataSize));
			var message = aName + (keepTrailer ? ", trailer kept" : ", trailer cut");
			var db;
			var log = capturingTrace(function () { db = openAgain(shelf.path); });
			if (keepTrailer) {
				var report = db.verify();
				assert(!report.ok && report.damaged.length == 1, message + ": " + report.problems);
				assertEqual(report.damaged[0].offset, shelf.atoms[3][0], message);
				log = capturingTrace(function () { db.repair(); });
			}
			assert(/damaged at offset \d+: \d+ bytes up to offset \d+ become free space/.test(log), message + ": " + log);
			checkShelf(db, [1, 2, 4, 5, 6], message);
			db.close();
		}
	});
});

test("verify finds what disagrees between the files, and repair rebuilds it", function () {
	var cases = {
		"primary index hiding records": function (db) {
			db.primary.remove(2);
			db.primary.remove(5);
			return { missing: [2, 5] };
		},
		"primary entry leading elsewhere": function (db) {
			db.primary.update(4, db.primary.search(1));
			return { wrong: [4] };
		},
		"secondary entry of no record": function (db) {
			db.indexes.getIndex("byTitle").insert("ghost", 9);
			return { stale: { byTitle: [9] } };
		},
		"free block over a record": function (db) {
			db.free.readBlock(db.primary.search(1), 16);
			return { free: 1 };
		}
	};
	for (var aName in cases) {
		var shelf = writeShelf();
		var db = openAgain(shelf.path);
		var sound = db.verify();
		assert(sound.ok, aName + ": sound before: " + sound.problems);
		assertEqual(sound.records, 6, aName);
		var expected = cases[aName](db);
		db.changes += 1;
		db.close();
		db = openAgain(shelf.path);
		var report = db.verify();
		assert(!report.ok, aName + ": found");
		for (var aField in expected) {
			if (aField == "free")
				assertEqual(report.free.length, expected.free, aName);
			else
				assertDeepEqual(report[aField], expected[aField], aName + ": " + aField);
		}
		var after;
		var log = capturingTrace(function () { after = db.repair(); });
		assert(after.ok, aName + ": repaired: " + after.problems);
		assert(/# WARNING: rebuilding/.test(log), aName + ": " + log);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName);
		assertEqual(db.count(), 6, aName);
		db.close();
		db = openAgain(shelf.path);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName + ", reopened");
		db.close();
	}
});

test("repair rebuilds an index whose header holds page parameters no file can be made with", function () {
	var cases = {
		"title index with an entry of no record": ["_byTitle.xdi", function (db) {
			db.indexes.getIndex("byTitle").insert("ghost", 9);
		}],
		"primary index hiding a record": [".xdi", function (db) { db.primary.remove(2); }]
	};
	for (var aName in cases) {
		var shelf = writeShelf();
		var db = openAgain(shelf.path);
		cases[aName][1](db);
		db.changes += 1;
		db.close();
		// defaultSize (header offset 32) far beyond what a page may be
		FileSystem.writeChunk(shelf.path + cases[aName][0], new Uint8Array([0, 2, 0x04, 0]), 32);
		db = openAgain(shelf.path);
		assert(!db.verify().ok, aName + ": found");
		var report;
		var log = capturingTrace(function () { report = db.repair(); });
		assert(report.ok, aName + ": " + report.problems.join("; "));
		assert(/made with default page parameters/.test(log), aName + ": " + log);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName);
		db.close();
		db = openAgain(shelf.path);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName + ", reopened");
		db.close();
	}
});

test("an index file whose header names flags or pages it cannot have is rebuilt on open", function () {
	// [file, header offset of the word, value]: flags at 8, root page at 36, free page at 40
	var cases = {
		"primary index, unknown flag": [".xdi", 8, 128 | 5],
		"primary index, not unique": [".xdi", 8, 4],
		"primary index, root at a negative offset": [".xdi", 36, 0x99450030],
		"primary index, root past the end": [".xdi", 36, 48 + 1008 * 50],
		"primary index, root inside a page": [".xdi", 36, 52],
		"title index, integer kind": ["_byTitle.xdi", 8, 64 | 4],
		"title index, unknown flags": ["_byTitle.xdi", 8, 3695],
		"title index, free page inside the header": ["_byTitle.xdi", 40, 8]
	};
	for (var aName in cases) {
		var shelf = writeShelf();
		var value = cases[aName][2];
		FileSystem.writeChunk(shelf.path + cases[aName][0],
			new Uint8Array([value >>> 24, (value >>> 16) & 255, (value >>> 8) & 255, value & 255]), cases[aName][1]);
		var db;
		var log = capturingTrace(function () { db = openAgain(shelf.path); });
		assert(/# ERROR: Couldn't open .*\.xdi \(/.test(log), aName + ": " + log);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName);
		db.close();
		db = openAgain(shelf.path);
		checkShelf(db, [1, 2, 3, 4, 5, 6], aName + ", reopened");
		db.close();
	}
});
