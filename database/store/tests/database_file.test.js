// The database file: the trailer (head, index table, free list) in bytes and read back, the free
// list's allocation and freeing, and damaged trailers.

var code = xdbAtom.signatureIO.parse;

// Expected bytes, built without the system's own helpers.
function be32(n) { return [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255]; }
var hostIsLittleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] == 1;
function ascii(text) { return Array.from(text, function (c) { return c.charCodeAt(0); }); }
function atomBytes(type, payload) { return be32(8 + payload.length).concat(ascii(type), payload); }
function descriptionBytes(name, flags, keySize) {
	return atomBytes("2DX@", be32(flags).concat(be32(keySize), ascii(name), [0]));
}
function freelistBytes(blocks) {
	return atomBytes("FRL@", [].concat.apply([], blocks.map(function (b) { return be32(b[0]).concat(be32(b[1])); })));
}

// An index table that records what it is asked to declare.
function recordingIndexes() {
	var anIndexes = Object.create(xdb.secondaries);
	anIndexes.items = [];
	anIndexes.addIndex = function (theName, theFlags, theParams) {
		var anIndex = { name: theName, flags: theFlags, keySize: 4, argumentCount: arguments.length, params: theParams };
		this.items.push(anIndex);
		return anIndex;
	};
	return anIndexes;
}

// The database file alone: an object of the database's prototype that keeps the atom file's own
// create, open and close (the database object's own ones manage its indexes as well).
function databaseFile() {
	var aDatabase = Object.create(xdb.database);
	aDatabase.create = xdbAtom.atomFile.create;
	aDatabase.open = xdbAtom.atomFile.open;
	aDatabase.close = xdbAtom.atomFile.close;
	return aDatabase;
}

// A database file holding only its empty data molecule, as a new database has it.
function newDatabase(name) {
	var aDatabase = databaseFile();
	aDatabase.create(scratchPath(name));
	aDatabase.writeMolecule(code("DAT*"));
	aDatabase.dataSize = aDatabase.getOffset();
	aDatabase.flags = 4;
	aDatabase.nextID = 1;
	aDatabase.indexes = recordingIndexes();
	aDatabase.free = new xdb.Freelist();
	return aDatabase;
}

// Appends raw records of the given atom sizes; returns their offsets.
function appendRecords(theDatabase, theSizes) {
	return theSizes.map(function (theSize, i) {
		var anOffset = theDatabase.dataSize;
		theDatabase.setOffset(anOffset);
		new xdb.RawAtom(new Chunk(theSize - 12), i + 1).write(theDatabase);
		theDatabase.dataSize = theDatabase.getOffset();
		theDatabase.sizeMolecule(0);
		return anOffset;
	});
}

// Grows the data molecule to theSize bytes of zeros.
function growData(theDatabase, theSize) {
	theDatabase.setOffset(theSize);
	theDatabase.sizeMolecule(0);
	theDatabase.dataSize = theSize;
}

function writeTrailer(theDatabase) {
	theDatabase.setOffset(theDatabase.dataSize);
	theDatabase.writeDatabase(theDatabase);
	theDatabase.indexes.writeIndexes(theDatabase);
	theDatabase.free.writeFreelist(theDatabase);
	theDatabase.truncate(theDatabase.getOffset());
}

function reopen(thePath) {
	var aDatabase = databaseFile();
	aDatabase.open(thePath);
	aDatabase.dataSize = aDatabase.readMolecule(code("DAT*"));
	aDatabase.indexes = recordingIndexes();
	aDatabase.free = new xdb.Freelist();
	return aDatabase;
}

function readTrailer(theDatabase) {
	theDatabase.setOffset(theDatabase.dataSize);
	theDatabase.readDatabase(theDatabase);
	theDatabase.indexes.readIndexes(theDatabase);
	theDatabase.free.readFreelist(theDatabase);
}

// The blocks of a free list as [offset, size] pairs, checking the links both ways.
function blocksOf(theList) {
	var aResult = [], aPrevious;
	for (var aBlock = theList.first; aBlock; aBlock = aBlock.next) {
		assert(aBlock.previous === aPrevious, "previous link of the block at " + aBlock.offset);
		aResult.push([aBlock.offset, aBlock.size]);
		aPrevious = aBlock;
	}
	assert(theList.last === aPrevious, "last is the end of the chain");
	return aResult;
}

function fileBytes(theDatabase) { return bytesOf(FileSystem.readChunk(theDatabase.filename)); }

test("a new database written once is the 40-byte trailer and reads back", function () {
	var aDatabase = newDatabase("new");
	writeTrailer(aDatabase);
	assertDeepEqual(fileBytes(aDatabase), [].concat(
		atomBytes("DAT*", []), atomBytes("XDB@", be32(4).concat(be32(1))), atomBytes("2DX*", []),
		atomBytes("FRL@", [])));
	aDatabase.close();

	var aRead = reopen(aDatabase.filename);
	assertEqual(aRead.dataSize, 8);
	readTrailer(aRead);
	assertEqual(aRead.flags, 4);
	assertEqual(aRead.nextID, 1);
	assertEqual(aRead.indexes.items.length, 0);
	assertEqual(aRead.free.first, undefined);
	assertEqual(aRead.getOffset(), 40);
	aRead.close();
});

test("index descriptions and free blocks are written in order and read back with both links", function () {
	var aDatabase = newDatabase("full");
	growData(aDatabase, 400);
	aDatabase.flags = -7;
	aDatabase.nextID = 0x01020304;
	aDatabase.indexes.items = [
		{ name: "title", flags: 0, keySize: 64 },
		{ name: "année", flags: 65, keySize: 4 },
		{ name: { toString: function () { return "n"; } }, flags: 32, keySize: 8 },
	];
	[[300, 60], [100, 50], [40, 20]].forEach(function (b) { aDatabase.free.readBlock(b[0], b[1]); });
	writeTrailer(aDatabase);
	var nameBytes = bytesOf(new Chunk("année"));
	assertDeepEqual(fileBytes(aDatabase).slice(400), [].concat(
		atomBytes("XDB@", be32(-7).concat(be32(0x01020304))),
		atomBytes("2DX*", [].concat(descriptionBytes("title", 0, 64),
			atomBytes("2DX@", be32(65).concat(be32(4), nameBytes, [0])), descriptionBytes("n", 32, 8))),
		freelistBytes([[40, 20], [100, 50], [300, 60]])));
	aDatabase.close();

	var aRead = reopen(aDatabase.filename);
	readTrailer(aRead);
	assertEqual(aRead.flags, -7);
	assertEqual(aRead.nextID, 0x01020304);
	assertDeepEqual(aRead.indexes.items.map(function (i) { return [i.name, i.flags, i.argumentCount, i.params]; }),
		[["title", 0, 3, undefined], ["année", 65, 3, undefined], ["n", 32, 3, undefined]]);
	assertDeepEqual(blocksOf(aRead.free), [[40, 20], [100, 50], [300, 60]]);
	assertEqual(aRead.getOffset(), FileSystem.getFileInfo(aRead.filename).size);
	aRead.close();
});

test("readIndex returns what addIndex returns", function () {
	var aDatabase = newDatabase("read-index");
	aDatabase.setOffset(8);
	aDatabase.indexes.writeIndex(aDatabase, code("2DX@"), { name: "x", flags: 1, keySize: 4 });
	aDatabase.setOffset(8);
	var anIndex = aDatabase.indexes.readIndex(aDatabase, code("2DX@"));
	assert(anIndex === aDatabase.indexes.items[0]);
	aDatabase.close();
});

test("a free list of 20,000 blocks is written and read back whole", function () {
	var aDatabase = newDatabase("many");
	var aCount = 20000;
	growData(aDatabase, 8 + 16 * aCount);
	for (var k = aCount - 1; k >= 0; k--) aDatabase.free.readBlock(8 + 16 * k, 12);
	aDatabase.setOffset(aDatabase.dataSize);
	aDatabase.free.writeFreelist(aDatabase);
	var bytes = fileBytes(aDatabase).slice(aDatabase.dataSize);
	assertDeepEqual(bytes.slice(0, 8), be32(8 + 8 * aCount).concat(ascii("FRL@")));
	assertEqual(bytes.length, 8 + 8 * aCount);

	aDatabase.setOffset(aDatabase.dataSize);
	var aRead = new xdb.Freelist();
	aRead.readFreelist(aDatabase);
	// Its blocks are made when the list is first used: here by writing it again, unchanged.
	aDatabase.setOffset(aDatabase.dataSize);
	aRead.writeFreelist(aDatabase);
	assertDeepEqual(fileBytes(aDatabase).slice(aDatabase.dataSize), bytes);
	var blocks = blocksOf(aRead);
	assertEqual(blocks.length, aCount);
	assertDeepEqual(blocks[aCount - 1], [8 + 16 * (aCount - 1), 12]);

	// A replaced readBlock is called for each block, from the last to the first.
	aDatabase.setOffset(aDatabase.dataSize);
	var aCalls = [];
	var aReplaced = new xdb.Freelist();
	aReplaced.readBlock = function (theOffset, theSize) { aCalls.push([theOffset, theSize]); };
	aReplaced.readFreelist(aDatabase);
	assertEqual(aCalls.length, aCount);
	assertDeepEqual(aCalls[0], [8 + 16 * (aCount - 1), 12]);
	assertDeepEqual(aCalls[aCount - 1], [8, 12]);
	assertEqual(aReplaced.first, undefined, "the list is what readBlock made of it");
	aDatabase.close();
});

test("readDatabase refuses a head that is missing, of another type or of another size", function () {
	var heads = [
		{ name: "other type", bytes: atomBytes("XDB#", be32(0).concat(be32(1))) },
		{ name: "larger", bytes: atomBytes("XDB@", be32(0).concat(be32(1), be32(0))) },
		{ name: "smaller", bytes: atomBytes("XDB@", be32(4)) },
		{ name: "cut short", bytes: atomBytes("XDB@", be32(4).concat(be32(1))).slice(0, 12) },
		{ name: "missing", bytes: [] },
	];
	heads.forEach(function (h) {
		var aPath = scratchPath("head");
		FileSystem.writeChunk(aPath, new Uint8Array(atomBytes("DAT*", []).concat(h.bytes)));
		var aDatabase = reopen(aPath);
		aDatabase.flags = 99;
		aDatabase.setOffset(8);
		assertThrows(function () { aDatabase.readDatabase(aDatabase); }, /./, h.name);
		assertEqual(aDatabase.flags, 99, h.name + ": flags untouched");
		aDatabase.close();
	});
});

test("readHead gives size and type converted and the identifier as stored", function () {
	var aDatabase = newDatabase("heads");
	var offsets = appendRecords(aDatabase, [20, 13]);
	var aHead = aDatabase.readHead(offsets[0]);
	assertDeepEqual([aHead.size, aHead.type, aHead.id], [20, code("RAW@"), 1]);
	assertEqual(aDatabase.getOffset(), offsets[0] + 12);
	assertDeepEqual(Object.keys(aDatabase.readHead(0)).sort(), ["id", "size", "type"]);

	// The identifier word is not converted: big-endian bytes 1 2 3 4 read in host order.
	FileSystem.writeChunk(aDatabase.filename, new Uint8Array(atomBytes("RAW@", [1, 2, 3, 4])), offsets[1]);
	assertEqual(aDatabase.readHead(offsets[1]).id, hostIsLittleEndian ? 0x04030201 : 0x01020304);

	// A size that cannot be stepped over is refused.
	FileSystem.writeChunk(aDatabase.filename, new Uint8Array(be32(7)), offsets[1]);
	assertThrows(function () { aDatabase.readHead(offsets[1]); });
	aDatabase.close();
});

test("a free atom writes only its 8-byte header at its offset", function () {
	var aPath = scratchPath("free-atom");
	var filler = new Array(32).fill(0xAA);
	FileSystem.writeChunk(aPath, new Uint8Array(filler));
	var aFile = Object.create(xdbAtom.atomFile);
	aFile.open(aPath);
	new xdb.FreeAtom(8, 16).write(aFile);
	aFile.close();
	assertDeepEqual(bytesOf(FileSystem.readChunk(aPath)),
		filler.slice(0, 8).concat(be32(16), ascii("@@@@"), filler.slice(16)));
	var aBlock = new xdb.FreeAtom(8, 16);
	assertEqual(aBlock.getEndOffset(), 24);
	assertEqual(aBlock.next, undefined);
});

test("getPlatformOrdering reports the platform's byte order", function () {
	var expected = hostIsLittleEndian ? xdb.littleEndianOrdering : 0;
	assertEqual(xdb.database.getPlatformOrdering(), expected);
	assertEqual(xdb.primary.getPlatformOrdering(), expected);
});

test("allocBlock is first fit and splits only blocks more than 12 bytes too large", function () {
	var cases = [
		{ name: "exact", blocks: [[100, 40]], request: 40, offset: 100, left: [] },
		{ name: "12 bytes too large", blocks: [[100, 52]], request: 40, offset: undefined, left: [[100, 52]] },
		{ name: "13 bytes too large", blocks: [[100, 53]], request: 40, offset: 100, left: [[140, 13]] },
		{ name: "first that serves", blocks: [[100, 30], [200, 45], [300, 40]], request: 40, offset: 300,
		  left: [[100, 30], [200, 45]] },
		{ name: "split before exact", blocks: [[100, 80], [300, 40]], request: 40, offset: 100,
		  left: [[140, 40], [300, 40]] },
		{ name: "empty list", blocks: [], request: 40, offset: undefined, left: [] },
	];
	cases.forEach(function (c) {
		var aDatabase = newDatabase("alloc");
		growData(aDatabase, 400);
		for (var i = c.blocks.length - 1; i >= 0; i--) aDatabase.free.readBlock(c.blocks[i][0], c.blocks[i][1]);
		assertEqual(aDatabase.free.allocBlock(aDatabase, c.request), c.offset, c.name + ": offset");
		assertDeepEqual(blocksOf(aDatabase.free), c.left, c.name + ": blocks left");
		if (c.name == "13 bytes too large")
			assertDeepEqual(fileBytes(aDatabase).slice(140, 148), be32(13).concat(ascii("@@@@")), c.name + ": header");
		aDatabase.close();
	});
});

test("freeBlock keeps the list in order and merges with the block before or after", function () {
	// Records A..E of 20 bytes at 8, 28, 48, 68, 88; E stays so that no block ends the data.
	var cases = [
		{ name: "two adjacent, in order", free: [1, 2], blocks: [[28, 40]] },
		{ name: "two adjacent, reversed", free: [2, 1], blocks: [[28, 40]] },
		{ name: "apart, reversed", free: [3, 0], blocks: [[8, 20], [68, 20]] },
		{ name: "between two", free: [0, 3, 1], blocks: [[8, 40], [68, 20]] },
		{ name: "first, then before it", free: [2, 0], blocks: [[8, 20], [48, 20]] },
	];
	cases.forEach(function (c) {
		var aDatabase = newDatabase("free");
		var offsets = appendRecords(aDatabase, [20, 20, 20, 20, 20]);
		c.free.forEach(function (r) { aDatabase.free.freeBlock(aDatabase, offsets[r], 20); });
		var blocks = blocksOf(aDatabase.free);
		assertDeepEqual(blocks, c.blocks, c.name);
		var bytes = fileBytes(aDatabase);
		blocks.forEach(function (b) {
			assertDeepEqual(bytes.slice(b[0], b[0] + 8), be32(b[1]).concat(ascii("@@@@")), c.name + ": header at " + b[0]);
		});
		assertEqual(aDatabase.dataSize, 108, c.name + ": data size");
		aDatabase.close();
	});
});

test("freeing the end of the data molecule trims it and cuts the file", function () {
	var cases = [
		{ name: "last record", free: [2], dataSize: 48, blocks: [] },
		{ name: "last two, last first", free: [2, 1], dataSize: 28, blocks: [] },
		{ name: "last two, last second", free: [1, 2], dataSize: 28, blocks: [] },
		{ name: "a gap stays", free: [0, 2], dataSize: 48, blocks: [[8, 20]] },
	];
	cases.forEach(function (c) {
		var aDatabase = newDatabase("trim");
		var offsets = appendRecords(aDatabase, [20, 20, 20]);
		writeTrailer(aDatabase);
		c.free.forEach(function (r) { aDatabase.free.freeBlock(aDatabase, offsets[r], 20); });
		assertEqual(aDatabase.dataSize, c.dataSize, c.name + ": data size");
		assertDeepEqual(blocksOf(aDatabase.free), c.blocks, c.name + ": blocks");
		var bytes = fileBytes(aDatabase);
		assertEqual(bytes.length, c.dataSize, c.name + ": file cut at the data's end");
		assertDeepEqual(bytes.slice(0, 8), be32(c.dataSize).concat(ascii("DAT*")), c.name + ": molecule size");
		aDatabase.close();
	});
});

test("a damaged free list is skipped whole, never half-read", function () {
	// Data molecule of 400 bytes; the free list right after it.
	var lists = [
		{ name: "sound", bytes: freelistBytes([[40, 20], [100, 50]]), blocks: [[40, 20], [100, 50]] },
		{ name: "other type", bytes: atomBytes("FRL#", be32(40).concat(be32(20))) },
		{ name: "half a pair", bytes: atomBytes("FRL@", be32(40).concat(be32(20), be32(100))) },
		{ name: "size past the file", bytes: be32(64).concat(ascii("FRL@"), be32(40), be32(20)) },
		{ name: "size below a header", bytes: be32(4).concat(ascii("FRL@")) },
		{ name: "block over the molecule header", bytes: freelistBytes([[4, 20]]) },
		{ name: "block past the data", bytes: freelistBytes([[40, 20], [390, 20]]) },
		{ name: "block smaller than a header", bytes: freelistBytes([[40, 4]]) },
		{ name: "overlapping blocks", bytes: freelistBytes([[40, 20], [50, 20]]) },
		{ name: "descending blocks", bytes: freelistBytes([[100, 20], [40, 20]]) },
		{ name: "cut short", bytes: freelistBytes([[40, 20]]).slice(0, 12) },
		{ name: "missing", bytes: [] },
	];
	lists.forEach(function (l) {
		var aDatabase = newDatabase("damaged-free");
		growData(aDatabase, 400);
		aDatabase.close();
		FileSystem.writeChunk(aDatabase.filename, new Uint8Array(l.bytes), 400);
		var aRead = reopen(aDatabase.filename);
		aRead.setOffset(400);
		aRead.free.readFreelist(aRead);
		assertDeepEqual(blocksOf(aRead.free), l.blocks || [], l.name);
		aRead.close();
	});
});

test("a damaged index table keeps the descriptions before the damage and ends", function () {
	var good = descriptionBytes("first", 1, 4);
	var after = descriptionBytes("after", 0, 64);
	var tables = [
		{ name: "other type", bad: atomBytes("2DX#", be32(0).concat(be32(4), ascii("x"), [0])) },
		{ name: "size below a name", bad: atomBytes("2DX@", be32(0).concat(be32(4))) },
		{ name: "name without NUL", bad: atomBytes("2DX@", be32(0).concat(be32(4), ascii("xyz"))) },
		{ name: "size past the file", bad: be32(5000).concat(ascii("2DX@"), be32(0), be32(4), ascii("x"), [0]) },
		{ name: "size zero", bad: be32(0).concat(ascii("2DX@")) },
	];
	tables.forEach(function (t) {
		var content = good.concat(t.bad, after);
		var aPath = scratchPath("damaged-index");
		FileSystem.writeChunk(aPath, new Uint8Array([].concat(atomBytes("DAT*", []),
			atomBytes("XDB@", be32(4).concat(be32(1))), atomBytes("2DX*", content),
			freelistBytes([]))));
		var aRead = reopen(aPath);
		readTrailer(aRead);
		assertDeepEqual(aRead.indexes.items.map(function (i) { return i.name; }), ["first"], t.name);
		assertEqual(aRead.getOffset(), FileSystem.getFileInfo(aPath).size, t.name + ": free list read after the table");
		aRead.close();
	});
});

test("an index that addIndex refuses is skipped and the table goes on", function () {
	var aDatabase = newDatabase("refused");
	aDatabase.indexes.items = [{ name: "a", flags: 0, keySize: 4 }, { name: "bad", flags: 0, keySize: 4 },
		{ name: "c", flags: 0, keySize: 4 }];
	writeTrailer(aDatabase);
	aDatabase.close();
	var aRead = reopen(aDatabase.filename);
	var aDeclare = aRead.indexes.addIndex;
	aRead.indexes.addIndex = function (theName) {
		if (theName == "bad") throw new Error("refused");
		return aDeclare.apply(this, arguments);
	};
	readTrailer(aRead);
	assertDeepEqual(aRead.indexes.items.map(function (i) { return i.name; }), ["a", "c"]);
	aRead.close();
});

test("an index table of another type fails the trailer read", function () {
	var aPath = scratchPath("no-table");
	FileSystem.writeChunk(aPath, new Uint8Array([].concat(atomBytes("DAT*", []),
		atomBytes("XDB@", be32(4).concat(be32(1))), freelistBytes([]))));
	var aRead = reopen(aPath);
	assertThrows(function () { readTrailer(aRead); });
	aRead.close();
});

test("the trailer writers pass errors of the file on, and write no unsound list", function () {
	var aFailingFile = {
		getOffset: function () { return 0; },
		writeAtom: function () { throw new Error("disk full"); },
		dataSize: 400
	};
	var aList = new xdb.Freelist();
	aList.readBlock(40, 20);
	assertThrows(function () { aList.writeFreelist(aFailingFile); }, /disk full/, "free list");
	assertThrows(function () {
		xdb.secondaries.writeIndex(aFailingFile, code("2DX@"), { name: "x", flags: 0, keySize: 4 });
	}, /disk full/, "index description");
	// A list the reader would refuse is not written: a trailer without it is repaired on open.
	var aDatabase = newDatabase("unsorted");
	growData(aDatabase, 400);
	aDatabase.free.readBlock(40, 20);
	aDatabase.free.readBlock(100, 20);
	aDatabase.setOffset(400);
	assertThrows(function () { aDatabase.free.writeFreelist(aDatabase); });
	assertEqual(aDatabase.getSize(), 400);
	aDatabase.close();
});
