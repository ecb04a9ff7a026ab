// Result sets held in memory over a database of 1,000,000 identifiers:
// nuv-run bench/result_sets.bench.js [REPEAT]
// Prints microseconds of processor time of the script thread per operation, for sets of a few
// identifiers (kept as lists) and of half the identifiers (bitmaps).
var kRepeat = Number(Nuv.argv[0]) || 20000;
var kMaxID = 1000000;
var db = { nextID: kMaxID, getRecord: function () { return undefined; } };

function threadSeconds() {
	return Number(FileSystem.readChunk("/proc/self/schedstat").toString().split(" ")[0]) / 1e9;
}
function phase(theName, theRepeat, theFunction) {
	var aStart = threadSeconds();
	var aCheck = 0;
	for (var i = 0; i < theRepeat; i++) aCheck += theFunction(i);
	Nuv.print(theName + ": " + ((threadSeconds() - aStart) * 1e6 / theRepeat).toFixed(2) + " µs (check " + aCheck + ")\n");
}
function setOf(theCount, theStep) {
	var aSet = new xdb.Result(db);
	for (var i = 0; i < theCount; i++) aSet.addID((i * theStep) % kMaxID);
	return aSet;
}

phase("new set, 2 addID, count", kRepeat, function (i) {
	var aSet = new xdb.Result(db);
	aSet.addID(17 + i);
	aSet.addID(999000 - i);
	return aSet.count();
});
var a = setOf(100, 7919), b = setOf(100, 104729);
phase("and + or of two sets of 100, counted", kRepeat, function () { return a.and(b).count() + a.or(b).count(); });
phase("list a set of 100 (getID)", kRepeat, function (i) { return setOf(100, 7919 + i).getID(99); });
var half = setOf(kMaxID / 2, 2), other = setOf(kMaxID / 2, 3);
phase("and + or of two sets of 500,000, counted", Math.max(1, kRepeat / 100), function () {
	return half.and(other).count() + half.or(other).count();
});
phase("not of a set of 100, counted", Math.max(1, kRepeat / 100), function () { return a.not().count(); });
