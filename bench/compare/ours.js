// Our side of the comparison benchmark, run by bench/compare/main.js:
//   nuv-run bench/compare/ours.js WORKLOAD_JS RECORDS FOLDER
// Prints one line "RESULT {json}" per phase, then the file sizes and the peak memory.
Nuv.include(Nuv.argv[0]);
var kRecords = Number(Nuv.argv[1]);
var kFolder = Nuv.argv[2];
var work = new BenchWorkload(FileSystem.readChunk(BenchWorkload.statusPath).toString(), kRecords);

function Package(theFields) {
	for (var aName in theFields)
		this[aName] = theFields[aName];
}
Package.prototype = {
	byName: function (theID, theIndex) { theIndex.handle(this.name, theID); },
	bySize: function (theID, theIndex) { theIndex.handle(this.size, theID); },
	byWeight: function (theID, theIndex) { theIndex.handle(this.weight, theID); },
	// Not declared as an index: a search by it reads every record.
	bySection: function (theID, theIndex) { theIndex.handle(this.section, theID); }
};
var grammar = new XML.Grammar("urn:bench:packages").add("package", Package.prototype);

function report(theObject) {
	Nuv.print("RESULT " + JSON.stringify(theObject) + "\n");
}
// Processor time of the script thread in seconds (nanoseconds in the kernel's accounting).
function threadSeconds() {
	return Number(FileSystem.readChunk("/proc/self/schedstat").toString().split(" ")[0]) / 1e9;
}
function phase(theKey, theOperations, theFunction) {
	var aStart = Date.now(), aStartCPU = threadSeconds();
	var aCheck = theFunction();
	report({ phase: theKey, ops: theOperations, seconds: Math.max(Date.now() - aStart, 0.5) / 1000,
		cpu: threadSeconds() - aStartCPU, check: aCheck });
}
function fileSizes() {
	var aTotal = 0;
	(FileSystem.listDirectory(kFolder) || []).forEach(function (aName) {
		if (aName.indexOf("db") == 0)
			aTotal += FileSystem.getFileInfo(kFolder + "/" + aName).size;
	});
	return aTotal;
}
function peakKB() {
	var aLine = FileSystem.readChunk("/proc/self/status").toString().split("\n").filter(function (aLine) {
		return aLine.indexOf("VmHWM:") == 0;
	})[0];
	return aLine ? parseInt(aLine.substring(6), 10) : 0;
}

FileSystem.makeDirectory(kFolder);
(FileSystem.listDirectory(kFolder) || []).forEach(function (aName) { FileSystem.deleteFile(kFolder + "/" + aName); });
var path = kFolder + "/db";
// Pages of 4 KB, 1024 of them (4 MB) cached per index: the cache finds a page in the same time
// whatever its size, and the searches of this workload touch more pages than 32 hold (with 32,
// as the library application uses, an exact search by name reads about two pages of three from
// the file). NUV_BENCH_CACHE sets another number of cached pages.
var kParams = { defaultSize: 4096, cacheSize: Number(Nuv.getenv("NUV_BENCH_CACHE") || 1024) };
// The primary index takes its parameters from xdb.primary when the database is created (they are
// then stored in its file): as many cached pages as the others instead of 2, with which every
// search by identifier at 1,000,000 records read about four of its 1 KB pages from the file.
// (Its pages stay 1 KB: with 4 KB pages the inserts were slower at 100,000 records.)
xdb.primary.cacheSize = kParams.cacheSize;
var db = new xdb.Database();
db.setGrammars([grammar], 0);
db.create(path);
// Each index is given the identifier slots per key that optimizeIndex picks for it from its
// statistics after these records are loaded (db.statistics(name).adjustPageEntries() and
// adjustOverflowEntries()): names and weights are nearly all distinct (1 or 2 identifiers a key,
// where the default keeps room for 20), sizes are shared by 37 records on average. At 100,000
// records the number index takes 41 bytes a key so (106 with the default), the name index 5.1 MB
// (8.5), the size index 1.5 MB (0.7).
var kLayouts = {
	byName: { pageEntries: 5 },
	bySize: { pageEntries: 91, overflowEntries: 208 },
	byWeight: { pageEntries: 5 }
};
function createIndexes(theDatabase) {
	[["byName", xdb.caseInsensitive], ["bySize", xdb.integerIndex], ["byWeight", xdb.numberIndex]].forEach(function (theIndex) {
		var aParameters = Object.assign({}, kParams, kLayouts[theIndex[0]]);
		theDatabase.createIndex(theIndex[0], theIndex[1], aParameters);
	});
}
createIndexes(db);

phase("insert", kRecords, function () {
	for (var i = 0; i < kRecords; i++)
		db.insertRecord(new Package(work.record(i)));
	db.flush();
	return db.count();
});
report({ size: "inserted", bytes: fileSizes() });
phase("exact-string", work.exactSearches, function () {
	var n = 0;
	for (var j = 0; j < work.exactSearches; j++)
		n += db.search("byName", work.exactName(j)).count();
	return n;
});
phase("exact-integer", work.exactSearches, function () {
	var n = 0;
	for (var j = 0; j < work.exactSearches; j++)
		n += db.search("bySize", work.exactSize(j)).count();
	return n;
});
phase("prefix", work.prefixSearches, function () {
	var n = 0;
	for (var j = 0; j < work.prefixSearches; j++)
		n += db.partialSearch("byName", work.prefix(j)).count();
	return n;
});
phase("range", work.rangeSearches, function () {
	var n = 0;
	for (var j = 0; j < work.rangeSearches; j++) {
		var aRange = work.range(j);
		n += db.rangeSearch("byWeight", aRange.low, aRange.high).count();
	}
	return n;
});
phase("scan", 1, function () {
	return db.search("bySection", function (theSection) { return theSection == work.scanSection; }).count();
});
phase("sort", 1, function () {
	var aSet = db.search();
	aSet.sort("byName", { by: "bySize", order: xdb.descending });
	return aSet.getID(0) + aSet.getID(kRecords - 1);
});
var iterated = new xdb.Result(db);
for (var j = 0; j < work.iterations; j++)
	iterated.addID(work.iterated(j) + 1);
phase("iterate", work.iterations, function () {
	var n = 0;
	iterated.eachRecordUp(function (theID, theRecord) { n += theRecord.size; });
	return n;
});
phase("update", work.changes, function () {
	for (var j = 0; j < work.changes; j++) {
		var i = work.changed(j);
		db.updateRecord(i + 1, new Package(work.updated(i)));
	}
	return db.count();
});
phase("delete", work.changes, function () {
	for (var j = 0; j < work.changes; j++)
		db.deleteRecord(work.deleted(j) + 1);
	return db.count();
});
db.flush();
phase("reopen", work.reopens, function () {
	for (var j = 0; j < work.reopens; j++) {
		db.close();
		db = new xdb.Database();
		db.setGrammars([grammar], 0);
		db.open(path);
	}
	return db.count();
});
report({ size: "changed", bytes: fileSizes() });
phase("compact", 1, function () {
	db.compact();
	return db.count();
});
db.close();
report({ size: "compacted", bytes: fileSizes() });
report({ peakKB: peakKB() });

// The same records inserted by one insertRecords into a new database with the same empty
// indexes: its indexes are built in bulk and its trailer written once. It holds every record's
// atom at once, so it runs after the peak memory of the phases above was taken.
var batchPath = kFolder + "/db-batch";
var batched = new xdb.Database();
batched.setGrammars([grammar], 0);
batched.create(batchPath);
createIndexes(batched);
phase("insert-batch", kRecords, function () {
	var aRecords = new Array(kRecords);
	for (var i = 0; i < kRecords; i++)
		aRecords[i] = new Package(work.record(i));
	batched.insertRecords(aRecords);
	return batched.count();
});
batched.close();
