// Result sets kept in files (xdb.Bitmap): the file's size and bytes, what survives close and
// reopening, growth, and files that are too short, too long or cannot be opened.

// Test fixture: the database's part that bitmaps use.
function standInDatabase(theNextID) {
	return { nextID: theNextID };
}

function idsOf(theResult) {
	var anArray = [];
	theResult.eachID(function (theID) { anArray.push(theID); });
	return anArray;
}

// A scratch path where no file is left from an earlier run.
function freshPath(theName) {
	var aPath = scratchPath(theName);
	if (FileSystem.getFileInfo(aPath)) FileSystem.deleteFile(aPath);
	return aPath;
}

function writeBytes(thePath, theBytes) {
	FileSystem.writeChunk(thePath, new Uint8Array(theBytes));
}

function fileBytes(thePath) {
	return bytesOf(FileSystem.readChunk(thePath));
}

function zeros(theCount) {
	return new Array(theCount).fill(0);
}

test("a new bitmap file is its capacity in zero bytes", function () {
	[[100, 4096], [40000, 8192]].forEach(function (c) {
		var aPath = freshPath("new");
		var r = new xdb.Bitmap(standInDatabase(c[0]), aPath);
		assertEqual(r.count(), 0);
		assertDeepEqual(fileBytes(aPath), zeros(c[1]), "maxID " + c[0]);
		r.close();
	});
});

test("a filled set survives close and reopening, with the same or a larger nextID", function () {
	var aPath = freshPath("set");
	var db = standInDatabase(100);
	var r = new xdb.Bitmap(db, aPath);
	r.addArray([1, 31, 32, 64, 100]);
	r.close();
	var bytes = fileBytes(aPath);
	assertEqual(bytes.length, 4096);
	assertDeepEqual(bytes.slice(0, 16), [2, 0, 0, 128, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0]);
	assertDeepEqual(idsOf(new xdb.Bitmap(db, aPath)), [1, 31, 32, 64, 100]);
	var again = new xdb.Bitmap(standInDatabase(50000), aPath);
	assertDeepEqual(idsOf(again), [1, 31, 32, 64, 100]);
	again.close();
});

test("flush writes the set without closing it", function () {
	var aPath = freshPath("flush");
	var r = new xdb.Bitmap(standInDatabase(100), aPath);
	r.addID(3);
	assertEqual(fileBytes(aPath)[0], 0, "not written before flush");
	r.flush();
	assertEqual(fileBytes(aPath)[0], 8);
	r.addID(4);
	assert(r.testID(3) && r.testID(4), "still open");
	r.close();
	assertEqual(fileBytes(aPath)[0], 24);
});

test("growing beyond the file's capacity keeps the bits and grows the file", function () {
	var aPath = freshPath("grow");
	var db = standInDatabase(100);
	var r = new xdb.Bitmap(db, aPath);
	r.addArray([7, 100]);
	db.nextID = 40000;
	r.addID(39999);
	assertEqual(fileBytes(aPath).length, 8192);
	assertDeepEqual(idsOf(r), [7, 100, 39999]);
	r.addID(70000);   // beyond the database's nextID as well
	assertEqual(fileBytes(aPath).length, 12288);
	r.close();
	assertDeepEqual(idsOf(new xdb.Bitmap(standInDatabase(70000), aPath)), [7, 100, 39999, 70000]);
});

test("a short file is read as far as it goes and padded; a long one is cut to the capacity", function () {
	var shortPath = freshPath("short");
	writeBytes(shortPath, [5, 0, 0, 0, 1]);
	assertDeepEqual(idsOf(new xdb.Bitmap(standInDatabase(100), shortPath)), [0, 2, 32]);
	assertEqual(fileBytes(shortPath).length, 4096);

	var longPath = freshPath("long");
	var bytes = zeros(9000);
	bytes[0] = 2;
	bytes[8999] = 255;
	writeBytes(longPath, bytes);
	var r = new xdb.Bitmap(standInDatabase(100), longPath);
	assertDeepEqual(idsOf(r), [1]);
	assertEqual(fileBytes(longPath).length, 4096);
	r.close();
});

test("bits beyond maxID in the file are not members", function () {
	var aPath = freshPath("beyond");
	var bytes = zeros(4096);
	bytes[12] = 255;   // identifiers 96 to 103
	writeBytes(aPath, bytes);
	var r = new xdb.Bitmap(standInDatabase(99), aPath);
	assertDeepEqual(idsOf(r), [96, 97, 98, 99]);
	assertEqual(r.testID(100), false);
	r.close();
});

test("a bitmap whose file cannot be opened has no bitmap: every use raises a clear Error", function () {
	var aFolder = freshPath("folder");
	FileSystem.makeDirectory(aFolder);
	[aFolder, aFolder + "/missing/set"].forEach(function (aPath) {
		var r = new xdb.Bitmap(standInDatabase(100), aPath);
		assertThrows(function () { r.addID(1); }, /closed or has no bitmap/, aPath);
		assertThrows(function () { r.count(); }, /closed or has no bitmap/, aPath);
		r.flush();
		r.close();
	});
	assertEqual(FileSystem.getFileInfo(aFolder + "/missing"), undefined, "nothing created");
});

test("a closed file-backed set raises on use, and closing twice does nothing", function () {
	var aPath = freshPath("closed");
	var r = new xdb.Bitmap(standInDatabase(10), aPath);
	r.addID(2);
	r.close();
	r.close();
	r.flush();
	assertThrows(function () { r.testID(2); }, /closed or has no bitmap/);
	assertThrows(function () { r.data.adjust(20); }, /closed or has no bitmap/);
});

test("and, or and not of file-backed sets are new sets held in memory", function () {
	var db = standInDatabase(100);
	var a = new xdb.Bitmap(db, freshPath("a"));
	var b = new xdb.Bitmap(db, freshPath("b"));
	a.addArray([1, 2, 3]);
	b.addArray([2, 3, 4]);
	[a.and(b), a.or(b), a.not()].forEach(function (r) {
		assertEqual(Object.getPrototypeOf(r.data), xdb.result._result);
	});
	assertDeepEqual(idsOf(a.and(b)), [2, 3]);
	a.close();
	b.close();
});
