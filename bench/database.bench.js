// End-to-end benchmark of the database: nuv-run bench/database.bench.js [RECORDS] [FOLDER]
// Inserts object records carrying three indexed fields (a case-insensitive string, an integer, a
// number) and a data record every tenth, then searches, combines, sorts, iterates, updates,
// deletes, compacts, closes and reopens, printing each phase's operations per second and the
// files' sizes.
var kRecords = Number(Nuv.argv[0]) || 100000;
var kFolder = Nuv.argv[1] || "/tmp/nuv-bench-database";

var Item = function (theName, theCount, theWeight) {
	this.name = theName;
	this.count = theCount;
	this.weight = theWeight;
};
Item.prototype = {
	byName: function (theID, theTarget) { theTarget.handle(this.name, theID); },
	byCount: function (theID, theTarget) { theTarget.handle(this.count, theID); },
	byWeight: function (theID, theTarget) { theTarget.handle(this.weight, theID); }
};
var grammar = new XML.Grammar("urn:bench:items");
grammar.add("item", Item.prototype);

var seed = 12345;
function random() {
	seed = (seed * 1103515245 + 12345) % 2147483648;
	return seed / 2147483648;
}
var kSyllables = ["ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "ze", "qu"];
function randomName() {
	var aName = "";
	for (var n = 2 + Math.floor(random() * 4); n > 0; n--)
		aName += kSyllables[Math.floor(random() * kSyllables.length)];
	return random() < 0.5 ? aName.toUpperCase() : aName;
}

function now() { return Date.now(); }
function phase(theName, theOperations, theFunction) {
	var aStart = now();
	var aResult = theFunction();
	var aSeconds = Math.max(now() - aStart, 1) / 1000;
	var aRate = theOperations / aSeconds;
	Nuv.print(pad(theName, 44) + pad(String(theOperations), 10) + pad(aSeconds.toFixed(2) + " s", 11) +
		pad((aRate < 100 ? aRate.toFixed(1) : String(Math.round(aRate))) + " ops/s", 16) +
		(1000 * aSeconds / theOperations).toPrecision(3) + " ms/op\n");
	return aResult;
}
function pad(theText, theWidth) {
	return theText.length >= theWidth ? theText : theText + " ".repeat(theWidth - theText.length);
}
function sizes(thePath) {
	var aFiles = (FileSystem.listDirectory(kFolder) || []).filter(function (aName) {
		return aName.indexOf("db") == 0;
	});
	return aFiles.map(function (aName) {
		return aName + " " + FileSystem.getFileInfo(kFolder + "/" + aName).size;
	}).join(", ");
}

FileSystem.makeDirectory(kFolder);
(FileSystem.listDirectory(kFolder) || []).forEach(function (aName) { FileSystem.deleteFile(kFolder + "/" + aName); });
var path = kFolder + "/db";
var db = new xdb.Database();
db.setGrammars([grammar], 0);
db.create(path);
// Pages of 4 KB and 32 cached pages per index (the defaults are 1 KB pages and 5 cached).
var kParams = { defaultSize: 4096, cacheSize: 32 };
db.createIndex("byName", xdb.caseInsensitive, kParams);
db.createIndex("byCount", xdb.integerIndex, kParams);
db.createIndex("byWeight", xdb.numberIndex, kParams);
Nuv.print("database benchmark: " + kRecords + " records in " + kFolder + "\n");
Nuv.print(pad("phase", 44) + pad("ops", 10) + pad("time", 11) + pad("rate", 16) + "per op\n");

var names = [];
var ids = phase("insert (every tenth a data record)", kRecords, function () {
	var anIDs = [];
	for (var i = 0; i < kRecords; i++) {
		if (i % 10 == 9) {
			anIDs.push(db.insertRecord(new Chunk("data record " + i)));
		}
		else {
			var aName = randomName();
			names.push(aName);
			anIDs.push(db.insertRecord(new Item(aName, Math.floor(random() * 10000), random() * 1000)));
		}
	}
	return anIDs;
});
phase("flush", 1, function () { db.flush(); });
Nuv.print("files: " + sizes() + "\n");

var kSearches = 2000;
var found = 0;
phase("exact search by name", kSearches, function () {
	for (var i = 0; i < kSearches; i++)
		found += db.search("byName", names[i * 7 % names.length]).count();
});
phase("exact search by integer", kSearches, function () {
	for (var i = 0; i < kSearches; i++)
		found += db.search("byCount", i * 5).count();
});
phase("prefix search by name", kSearches / 4, function () {
	for (var i = 0; i < kSearches / 4; i++)
		found += db.partialSearch("byName", kSyllables[i % 10] + kSyllables[(i >> 3) % 10]).count();
});
phase("regular-expression search (index walk)", 5, function () {
	for (var i = 0; i < 5; i++)
		found += db.search("byName", new RegExp("^" + kSyllables[i] + ".*" + kSyllables[i + 1] + "$")).count();
});
phase("range search by number (predicate)", 5, function () {
	for (var i = 0; i < 5; i++)
		found += db.search("byWeight", function (w) { return w >= i * 100 && w < i * 100 + 50; }).count();
});
phase("full-scan search by an undeclared method", 1, function () {
	found += db.search("byCount", 42).count();  // declared: compare with the scan below
	Item.prototype.byHalf = function (theID, theTarget) { theTarget.handle(Math.floor(this.count / 2), theID); };
	found += db.search("byHalf", 21).count();
});
var small = db.search("byCount", function (c) { return c < 5000; });
var heavy = db.search("byWeight", function (w) { return w > 500; });
phase("and / or / not of two large sets", 300, function () {
	for (var i = 0; i < 100; i++) {
		found += small.and(heavy).count();
		found += small.or(heavy).count();
		found += small.not().count();
	}
});
var all = db.search();
phase("sort every record by two keys", 1, function () {
	all.sort("byName", { by: "byCount", order: xdb.descending });
});
phase("iterate identifiers in sorted order", kRecords, function () {
	var n = 0;
	all.eachID(function () { n++; });
	return n;
});
phase("iterate records (read and parse)", Math.floor(kRecords / 10), function () {
	var n = 0;
	var aPart = db.search("byCount", function (c) { return c < 1000; });
	aPart.eachRecordUp(function (theID, theRecord) { if (theRecord) n++; });
	return n;
});
var kChanges = Math.floor(kRecords / 10);
phase("update 10% of the records", kChanges, function () {
	for (var i = 0; i < kChanges; i++) {
		var anID = ids[(i * 13) % ids.length];
		db.updateRecord(anID, new Item(randomName(), Math.floor(random() * 10000), random() * 1000));
	}
});
phase("delete 10% of the records", kChanges, function () {
	for (var i = 0; i < kChanges; i++)
		db.deleteRecord(ids[(i * 17 + 5) % ids.length]);
});
phase("flush", 1, function () { db.flush(); });
Nuv.print("files: " + sizes() + "\n");
phase("compact", 1, function () { db.compact(); });
phase("close", 1, function () { db.close(); });
Nuv.print("files: " + sizes() + "\n");
phase("open", 1, function () {
	db = new xdb.Database();
	db.setGrammars([grammar], 0);
	db.open(path);
});
Nuv.print("records after reopening: " + db.count() + " (checksum " + found + ")\n");
db.close();
