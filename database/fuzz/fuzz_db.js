// nuv-run fuzz_db.js WORK SEED ITERATIONS
// Damages database files at random and drives the public API over each result. Iteration i uses
// the seed SEED + i and starts from copies of two seed databases (one closed, one whose process
// ended without close) in WORK/seed; it damages one to three of the files (records, primary index,
// secondary indexes of the three key kinds, a bitmap file) and then opens the database, reads,
// searches, sorts, writes, verifies, repairs, compacts, closes and opens it again.
//
// A fault, which fails the run: open ending in an exception that is not a clear Error (no message,
// or a TypeError or ReferenceError of the layer's own code), or a database that verify() still
// finds faulty after repair() or after a repaired database was closed and opened again. Crashes,
// hangs and sanitizer reports end the process and are the driver's to catch (fuzz_db.sh). An
// engine TypeError raised by a read or write after open (damage that the files' checks do not
// see, such as index flags changed in a header) is counted and shown once per message, not
// failed. Before each iteration its seed is written to WORK/current; `nuv-run fuzz_db.js WORK
// SEED 1` replays it. Faults are kept in WORK/faults/SEED with the damaged files. The last line
// is a summary.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

var work = Nuv.argv[0];
var firstSeed = Number(Nuv.argv[1]) || 1;
var iterations = Number(Nuv.argv[2]) || 100;

var state = 1;
function random() {  // xorshift32 in [0, 1)
	state ^= state << 13;
	state ^= state >>> 17;
	state ^= state << 5;
	return (state >>> 0) / 4294967296;
}
function below(n) {
	return Math.floor(random() * n);
}
function pick(theArray) {
	return theArray[below(theArray.length)];
}

var words = ["alpha", "Beta", "gamma", "delta", "Epsilon", "zeta", "eta", "theta", "iota", "kappa"];
var indexNames = ["byTitle", "byYear", "byPrice", "byWord"];

function openWithGrammar(thePath) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.open(thePath);
	return db;
}

// --- Seed databases ------------------------------------------------------------------------------

function makeSeed(thePath, theCrash) {
	state = theCrash ? 7 : 3;
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	db.create(thePath);
	db.createIndex("byTitle", xdb.defaultIndex, { keySize: 16, pageEntries: 6 });
	db.createIndex("byYear", xdb.integerIndex | xdb.uniqueIndex, { pageEntries: 6 });
	db.createIndex("byPrice", xdb.numberIndex, { pageEntries: 6 });
	db.createIndex("byWord", xdb.defaultIndex, { pageEntries: 6, overflowEntries: 20 });
	for (var i = 0; i < 60; i++) {
		if (i % 9 == 0)
			db.insertRecord(new Chunk("data record " + i));
		else
			db.insertRecord(new Book(pick(words) + " " + i, 1900 + i, Math.round(random() * 1000) / 10,
				[pick(words), pick(words), pick(words)]));
	}
	for (var j = 2; j < 60; j += 5)
		db.deleteRecord(j);
	db.updateRecord(4, new Book("updated", 1800, 1.5, ["alpha"]));
	var bits = new xdb.Bitmap(db, thePath + ".bits");
	db.search("byWord", "alpha").eachID(function (theID) { bits.addID(theID); });
	bits.close();
	if (theCrash) {
		db.flush();
		db.insertRecord(new Book("late", 2100, 2, ["zeta"]));
		db.deleteRecord(10);
		db._abandon();
	}
	else
		db.close();
}

var kinds = ["", ".xdb", ".xdi", "_byTitle.xdi", "_byYear.xdi", "_byPrice.xdi", "_byWord.xdi", ".bits"];

function copyFiles(theFrom, theTo) {
	kinds.forEach(function (theKind) {
		if (!theKind)
			return;
		FileSystem.deleteFile(theTo + theKind);
		var aChunk = FileSystem.readChunk(theFrom + theKind);
		if (aChunk)
			FileSystem.writeChunk(theTo + theKind, aChunk);
	});
}

// --- Damage --------------------------------------------------------------------------------------

var interesting = [0, 1, 7, 8, 12, 16, 0x7f, 0x80, 0xff, 0x7fffffff, 0x80000000, 0xffffffff];

function damage(thePath) {
	var aKind = pick(kinds.slice(1));
	var aFile = thePath + aKind;
	var aChunk = FileSystem.readChunk(aFile);
	if (!aChunk)
		return aKind + ": missing already";
	var aBytes = Array.from(new Uint8Array(aChunk.toArrayBuffer()));
	var aLength = aBytes.length;
	// Positions favour the headers at the start and the trailer at the end.
	function position() {
		var r = random();
		if (aLength == 0)
			return 0;
		if (r < 0.35)
			return below(Math.min(aLength, 64));
		if (r < 0.6)
			return Math.max(0, aLength - 1 - below(Math.min(aLength, 96)));
		return below(aLength);
	}
	var aWhat;
	switch (below(9)) {
	case 0:
		var n = 1 + below(8);
		for (var i = 0; i < n; i++) {
			var at = position();
			aBytes[at] ^= 1 << below(8);
		}
		aWhat = "flip " + n + " bits";
		break;
	case 1:
	case 2:
		var at = position() & ~3;
		var aValue = random() < 0.3 ? aLength + below(9) - 4 : pick(interesting);
		for (var k = 0; k < 4 && at + k < aLength; k++)
			aBytes[at + k] = (aValue >>> (24 - 8 * k)) & 255;
		aWhat = "word " + aValue + " at " + at;
		break;
	case 3:
		var aCut = random() < 0.5 ? below(aLength + 1) : Math.max(0, aLength - 1 - below(64));
		aBytes.length = aCut;
		aWhat = "cut to " + aCut;
		break;
	case 4:
		var anExtra = 1 + below(300);
		for (var e = 0; e < anExtra; e++)
			aBytes.push(below(256));
		aWhat = "append " + anExtra + " bytes";
		break;
	case 5:
		var from = position(), count = 1 + below(64);
		for (var z = from; z < Math.min(aLength, from + count); z++)
			aBytes[z] = 0;
		aWhat = "zero " + count + " at " + from;
		break;
	case 6:
		var src = below(Math.max(1, aLength)), dst = position(), len = 1 + below(128);
		var piece = aBytes.slice(src, src + len);
		for (var c = 0; c < piece.length && dst + c < aLength; c++)
			aBytes[dst + c] = piece[c];
		aWhat = "copy " + len + " from " + src + " to " + dst;
		break;
	case 7:
		var rnd = 1 + below(16), where = position();
		for (var q = 0; q < rnd && where + q < aLength; q++)
			aBytes[where + q] = below(256);
		aWhat = "random " + rnd + " at " + where;
		break;
	default:
		FileSystem.deleteFile(aFile);
		return aKind + ": deleted";
	}
	FileSystem.writeChunk(aFile, new Uint8Array(aBytes));
	return aKind + ": " + aWhat;
}

// --- Driving the API -----------------------------------------------------------------------------

var faults = [];
var currentSeed;
var currentDamage;

function fault(theText) {
	faults.push(currentSeed + ": " + theText + " [" + currentDamage.join("; ") + "]");
	trace("FAULT " + faults[faults.length - 1] + "\n");
}

// An error the database raises on purpose carries a message and is not an engine error thrown by
// the layer's own code.
var unclear = {};
var unclearCount = 0;

function checkError(theError, theStep, isOpen) {
	var aText;
	if (!(theError instanceof Error) || !theError.message)
		aText = "not a clear Error: " + String(theError);
	else if (theError instanceof TypeError || theError instanceof ReferenceError ||
			theError instanceof SyntaxError)
		aText = String(theError);
	if (aText === undefined)
		return;
	if (isOpen) {
		fault(theStep + ": " + aText);
		return;
	}
	unclearCount += 1;
	if (!unclear[aText]) {
		unclear[aText] = true;
		trace("unclear error, seed " + currentSeed + ", " + theStep + ": " + aText + " [" +
			currentDamage.join("; ") + "]\n");
	}
	if (Nuv.getenv("FUZZ_STACKS") && theError && theError.stack)
		trace("FAULT stack of " + theStep + ": " + theError.stack + "\n");
}

function attempt(theStep, theFunction, isOpen) {
	try {
		return theFunction();
	}
	catch (e) {
		checkError(e, theStep, isOpen);
		return undefined;
	}
}

// Result sets take nextID bits and sorting arrays 4 × nextID bytes. Damage to the identifier of
// an otherwise sound record atom, which no check can see, can make nextID as large as 2^31 - 1:
// such a database is driven without result sets, so that the run never takes gigabytes of a
// shared machine, and counted.
var kLargestDrivenID = 10000000;

function drive(db) {
	var aNext = Math.min(db.nextID, 200);
	attempt("count", function () { db.count(); });
	for (var id = 0; id <= aNext; id++)
		attempt("getRecord " + id, function () { db.getRecord(id); });
	if (db.nextID > kLargestDrivenID) {
		stats.largeID += 1;
		attempt("verify", function () { db.verify(); });
		attempt("flush", function () { db.flush(); });
		return;
	}
	attempt("iterate", function () {
		db.search().eachRecordUp(function (theID, theRecord) {});
	});
	indexNames.forEach(function (theName) {
		attempt("search " + theName, function () {
			// A value of the kind the index has now: damage may have changed a declared kind.
			var anIndex = db.indexes.getIndex(theName);
			var aNumber = anIndex ? anIndex._isType("number") : theName == "byYear" || theName == "byPrice";
			db.search(theName, aNumber ? 1905 : pick(words)).count();
		});
		attempt("count " + theName, function () { db.count(theName, true); });
		attempt("sort " + theName, function () { db.search().sort(theName); });
	});
	attempt("partialSearch", function () { db.partialSearch("byTitle", "a").count(); });
	attempt("filter", function () { db.search("byYear", function (y) { return y > 1930; }).count(); });
	attempt("bitmap", function () {
		var bits = new xdb.Bitmap(db, db.path + ".bits");
		bits.and(db.search()).count();
		bits.close();
	});
	attempt("verify", function () { db.verify(); });
	attempt("insert", function () { db.insertRecord(new Book("new", 2200, 3, ["alpha"])); });
	attempt("update", function () { db.updateRecord(1 + below(aNext), new Book("upd", 2300, 4, ["beta"])); });
	attempt("delete", function () { db.deleteRecord(1 + below(aNext)); });
	if (random() < 0.3)
		attempt("createIndex", function () { db.createIndex("byWord", xdb.defaultIndex); });
	var report = attempt("repair", function () { return db.repair(); });
	if (report && !report.ok)
		fault("still faulty after repair: " + report.problems.slice(0, 3).join("; "));
	if (random() < 0.3)
		attempt("compact", function () { db.compact(); });
	attempt("flush", function () { db.flush(); });
}

function iteration(theSeed) {
	currentSeed = theSeed;
	state = theSeed | 0 || 1;
	for (var w = 0; w < 3; w++)
		random();
	var aPath = work + "/case";
	copyFiles(work + "/seed/" + (random() < 0.5 ? "closed" : "crashed"), aPath);
	currentDamage = [];
	var n = 1 + below(3);
	for (var d = 0; d < n; d++)
		currentDamage.push(damage(aPath));
	var db, anOpenError, aRepaired = false;
	var aTrace = captureTrace(function () {
		try {
			db = openWithGrammar(aPath);
		}
		catch (e) {
			anOpenError = e;
		}
	});
	if (anOpenError) {
		checkError(anOpenError, "open", true);
		stats.refused += 1;
		return;
	}
	stats[aTrace ? "tracedOpen" : "silentOpen"] += 1;
	captureTrace(function () {
		drive(db);
		attempt("close", function () { db.close(); });
		try {
			db = openWithGrammar(aPath);
			aRepaired = true;
		}
		catch (e) {
			fault("open after repair: " + e);
			return;
		}
		var report = attempt("verify after reopen", function () { return db.verify(); });
		if (report && !report.ok)
			fault("faulty after repair and reopen: " + report.problems.slice(0, 3).join("; "));
		attempt("close again", function () { db.close(); });
	});
	if (!aRepaired)
		attempt("cleanup", function () { db._abandon(); });
	if (faults.length && faults[faults.length - 1].indexOf(theSeed + ":") == 0) {
		var aKeep = work + "/faults/" + theSeed;
		FileSystem.makeDirectory(aKeep);
		copyFiles(aPath, aKeep + "/case");
	}
}

function captureTrace(theFunction) {
	var aLines = [];
	var anOriginal = trace;
	trace = function (theText) {
		aLines.push(String(theText));
		if (/^(FAULT|unclear) /.test(theText))
			anOriginal(theText);
	};
	try {
		theFunction();
	}
	finally {
		trace = anOriginal;
	}
	return aLines.join("");
}

var stats = { tracedOpen: 0, silentOpen: 0, refused: 0, largeID: 0 };
FileSystem.makeDirectory(work + "/seed");
if (!FileSystem.getFileInfo(work + "/seed/closed.xdb")) {
	makeSeed(work + "/seed/closed", false);
	makeSeed(work + "/seed/crashed", true);
}
for (var i = 0; i < iterations; i++) {
	FileSystem.writeChunk(work + "/current", new Chunk(String(firstSeed + i)));
	iteration(firstSeed + i);
}
trace("fuzz: " + iterations + " iterations from seed " + firstSeed + ": opened " +
	(stats.tracedOpen + stats.silentOpen) + " (" + stats.tracedOpen + " with a trace line), refused " +
	stats.refused + " with a clear error, " + unclearCount + " unclear errors after open, " +
	stats.largeID + " with an identifier above " + kLargestDrivenID + ", " + faults.length + " faults\n");
Nuv.exit(faults.length ? 1 : 0);
