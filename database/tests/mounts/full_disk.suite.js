// A database on the small file system NUV_FULL_DIR, filled up while the database is open: flush
// and close raise ENOSPC, and the next open, with room again, finds every record and index.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

var folder = Nuv.getenv("NUV_FULL_DIR");
var kENOSPC = 28;

function openLibrary(thePath) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(thePath);
	return db;
}

// Writes to thePath until the file system has no byte left.
function fillUp(thePath) {
	var anEnd = 0;
	for (var aSize = 65536; aSize >= 1; aSize = aSize >> 1) {
		var aBlock = new Uint8Array(aSize);
		for (;;) {
			try {
				FileSystem.writeChunk(thePath, aBlock, anEnd);
			}
			catch (e) {
				break;
			}
			anEnd += aSize;
		}
	}
}

test("flush and close on a full disk raise ENOSPC and lose nothing", function () {
	var path = folder + "/library";
	var filler = folder + "/filler";
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.create(path);
	db.createIndex("byTitle");
	for (var i = 1; i <= 1000; i++)
		db.insertRecord(new Book("t" + i, i, 1));
	db.close();
	db = openLibrary(path);
	// Every other record freed: the free list written next needs more room than the file has.
	for (var i = 1; i <= 1000; i += 2)
		db.deleteRecord(i);
	fillUp(filler);
	var flushError = assertThrows(function () { db.flush(); }, /./, "flush");
	assertEqual(flushError.code, kENOSPC, "flush: " + flushError);
	var closeError = assertThrows(function () { db.close(); }, /./, "close");
	assertEqual(closeError.code, kENOSPC, "close: " + closeError);
	FileSystem.deleteFile(filler);
	var log = capturingTrace(function () { db = openLibrary(path); });
	assert(log.indexOf("# ERROR: Couldn't read database headers") == 0, "the partial trailer is repaired: " + log);
	assertEqual(db.count(), 500);
	assertDeepEqual(idsOf(db.search("byTitle", "t998")), [998]);
	assertEqual(db.search("byTitle", "t999").count(), 0);
	assert(db.free.first, "the free blocks are known again");
	db.close();
});
