// B-tree index benchmark: builds three indexes with the default parameters (1,000,000 unique
// integer keys; 200,000 string keys of 20 to 60 bytes with 3 identifiers each; 200,000 number
// keys), then searches, walks and removes half of each. Prints per phase the operations per
// second of processor time, pages read and written, and the script calls per operation (host
// functions calling the index and its pages by name, counted on further operations of the phase:
// 10,000, or a quarter of the keys when there are fewer).
// Run: build/bin/nuv-run bench/btree.bench.js [scale]   (scale 0.1 for a quick run; the sizes
// above are scale 1)
var aSource = Nuv.getenv("NUV_SOURCE_DIR") || ".";
Nuv.include(aSource + "/database/btree/tests/btree_fixture.js");

var aScale = Nuv.argv[0] ? Number(Nuv.argv[0]) : 1;
// NUV_BENCH_CACHE overrides every index's cacheSize (default: 2 for the unique index, 5 others).
var aCache = Number(Nuv.getenv("NUV_BENCH_CACHE") || 0);
function withCache(theParameters) {
	if (aCache)
		theParameters.cacheSize = aCache;
	return theParameters;
}
var aFolder = (Nuv.getenv("TMPDIR") || "/tmp") + "/nuv-btree-bench";
FileSystem.makeDirectory(aFolder);

// Pages read and written: the page reads and writes that reach the file, counted on the page
// prototypes' read and writeData (which script calls), so that the index keeps its own file access.
var aPageIO = { read: 0, written: 0 };
(function () {
	var aRead = xdbBtree.defaultPage.read, aWriteData = xdbBtree.defaultPage.writeData;
	xdbBtree.defaultPage.read = function (theFile) {
		aPageIO.read++;
		return aRead.call(this, theFile);
	};
	xdbBtree.defaultPage.writeData = function (theFile) {
		aPageIO.written++;
		return aWriteData.call(this, theFile);
	};
})();

// Processor time of the process, in seconds: a shared machine disturbs it less than the clock.
function processorTime() {
	return Number(FileSystem.readChunk("/proc/self/schedstat").toString().split(" ")[0]) / 1e9;
}

// Script calls made by name from host functions, counted while `theBody` runs.
var aCalledOnIndex = ["readNode", "makeNode", "readOverflow", "getOverflow", "addFree", "insertNode", "splitNode",
	"countNode", "eachUpNode", "eachUpLeaf", "removeKeyNode", "searchLeft", "searchRight", "removeKeyID", "searchNode"];
var aCalledOnPages = [[xdbBtree.defaultPage, "write"], [xdbBtree.overflowPage, "addEntry"], [xdbBtree.overflowPage, "removeEntry"]];
function countCalls(theIndex, theBody) {
	var aCount = { calls: 0 };
	var aSaved = [];
	function wrap(theObject, theName) {
		var aFunction = theObject[theName];
		var hadOwn = Object.prototype.hasOwnProperty.call(theObject, theName);
		aSaved.push(function () { if (hadOwn) theObject[theName] = aFunction; else delete theObject[theName]; });
		theObject[theName] = function () { aCount.calls++; return aFunction.apply(this, arguments); };
	}
	aCalledOnIndex.forEach(function (theName) { wrap(theIndex, theName); });
	aCalledOnPages.forEach(function (thePair) { wrap(thePair[0], thePair[1]); });
	var anOperations = theBody();
	aSaved.forEach(function (theRestore) { theRestore(); });
	// The top-level call of each operation comes from the caller, not from a host function.
	return aCount.calls / anOperations;
}

var aRows = [];
function phase(theIndex, theName, theOperations, theBody, theSample) {
	theIndex.flush();
	var aRead = aPageIO.read, aWritten = aPageIO.written;
	var aStart = processorTime();
	theBody();
	theIndex.flush();
	var aSeconds = processorTime() - aStart;
	var aCalls = theSample ? countCalls(theIndex, theSample) : NaN;
	aRows.push({
		name: theName,
		operations: theOperations,
		perSecond: Math.round(theOperations / aSeconds),
		read: aPageIO.read - aRead,
		written: aPageIO.written - aWritten,
		calls: aCalls
	});
}

// A fixed pseudo-random permutation of 0 .. n-1.
function permutation(n) {
	var a = new Array(n);
	for (var i = 0; i < n; i++)
		a[i] = i;
	var seed = 12345;
	for (i = n - 1; i > 0; i--) {
		seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
		var j = seed % (i + 1);
		var t = a[i]; a[i] = a[j]; a[j] = t;
	}
	return a;
}

function run(theLabel, theIndex, theKeys, theIdsPerKey) {
	var n = theKeys.length;
	theIndex.create(aFolder + "/" + theLabel);
	var anOrder = permutation(n);
	// At most a quarter of the keys, so that the removal phase of a small run still has keys to time.
	var aSample = Math.min(10000, n >> 2);
	var unique = theIndex.flags & xdb.uniqueIndex;
	phase(theIndex, theLabel + ": insert", n * theIdsPerKey, function () {
		for (var r = 0; r < theIdsPerKey; r++)
			for (var i = 0; i < n; i++)
				theIndex.insert(theKeys[anOrder[i]], anOrder[i] * theIdsPerKey + r + 1);
	}, function () {
		// A unique index takes new keys; a default one new identifiers of known keys.
		for (var i = 0; i < aSample; i++)
			theIndex.insert(unique ? -1 - i : theKeys[anOrder[i]], 100000000 + i);
		return aSample;
	});
	var aList = new IdList();
	phase(theIndex, theLabel + ": search", n, function () {
		for (var i = 0; i < n; i++) {
			if (unique)
				theIndex.search(theKeys[i]);
			else {
				aList.ids.length = 0;
				theIndex.search(theKeys[i], aList);
			}
		}
	}, function () {
		for (var i = 0; i < aSample; i++)
			unique ? theIndex.search(theKeys[i]) : theIndex.search(theKeys[i], new IdList());
		return aSample;
	});
	var aWalked = 0, aKeys = theIndex.count(true);
	phase(theIndex, theLabel + ": walk (eachUp)", aKeys, function () {
		theIndex.eachUp(function () { aWalked++; });
	}, function () {
		theIndex.eachUp(function () {});
		return aKeys;
	});
	if (aWalked != aKeys)
		throw new Error("walk saw " + aWalked + " keys of " + aKeys);
	var aHalf = n >> 1;
	phase(theIndex, theLabel + ": remove half", (aHalf - aSample) * theIdsPerKey, function () {
		for (var i = aSample; i < aHalf; i++) {
			for (var r = 0; r < theIdsPerKey; r++)
				theIndex.remove(theKeys[anOrder[i]], unique ? undefined : anOrder[i] * theIdsPerKey + r + 1);
		}
	}, function () {
		for (var i = 0; i < aSample; i++) {
			if (unique)
				theIndex.remove(theKeys[anOrder[i]]);
			else
				theIndex.remove(theKeys[anOrder[i]], anOrder[i] * theIdsPerKey + 1);
		}
		return aSample;
	});
	var aCount = theIndex.count(true);
	if (unique) {
		for (var i = 0; i < aSample; i++)
			theIndex.remove(-1 - i);
	}
	theIndex.close();
	trace(theLabel + ": " + aCount + " keys left, file " + FileSystem.getFileInfo(aFolder + "/" + theLabel).size + " bytes\n");
}

var nIntegers = Math.round(1000000 * aScale), nOthers = Math.round(200000 * aScale);
var anIntegers = new Array(nIntegers);
for (var i = 0; i < nIntegers; i++)
	anIntegers[i] = i + 1;
run("integer unique", makeTestIndex("integer", withCache({ flags: 1, cacheSize: 2 })), anIntegers, 1);

var aStrings = new Array(nOthers);
var anAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789 ";
var seed = 7;
for (i = 0; i < nOthers; i++) {
	seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
	var aLength = 20 + seed % 41;
	var aText = "";
	for (var k = 0; k < aLength; k++) {
		seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
		aText += anAlphabet[seed % anAlphabet.length];
	}
	aStrings[i] = aText + i;
}
run("string x3", makeTestIndex("string", withCache({ flags: 0 })), aStrings, 3);

var aNumbers = new Array(nOthers);
for (i = 0; i < nOthers; i++)
	aNumbers[i] = (i - nOthers / 2) * 0.37;
run("number", makeTestIndex("number", withCache({ flags: 0 })), aNumbers, 1);

function pad(theText, theWidth) {
	theText = String(theText);
	while (theText.length < theWidth)
		theText = " " + theText;
	return theText;
}
trace("| phase | operations | ops/s | pages read | pages written | script calls/op |\n");
trace("|---|---:|---:|---:|---:|---:|\n");
aRows.forEach(function (theRow) {
	trace("| " + theRow.name + " | " + theRow.operations + " | " + pad(theRow.perSecond, 8) + " | " + theRow.read + " | " +
		theRow.written + " | " + theRow.calls.toFixed(2) + " |\n");
});
