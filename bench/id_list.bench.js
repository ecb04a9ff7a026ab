// Appending to one long identifier list: a non-unique integer index (the default parameters: 1 KB
// pages, 20 inline identifiers, 60 per overflow entry, 5 cached pages) takes identifiers 1, 2, 3 ...
// under one key, and under a second key every tenth time, so that the two chains share overflow
// pages. Prints, for each block of appends, the microseconds per append and the pages read per
// append: both stay flat when an append goes to the chain's end without walking it.
// Run: build/bin/nuv-run bench/id_list.bench.js [identifiers] [block]   (default 40000 5000)
var aSource = Nuv.getenv("NUV_SOURCE_DIR") || ".";
Nuv.include(aSource + "/database/btree/tests/btree_fixture.js");

var anIdentifiers = Number(Nuv.argv[0] || 40000);
var aBlock = Number(Nuv.argv[1] || 5000);
var aFolder = (Nuv.getenv("TMPDIR") || "/tmp") + "/nuv-id-list-bench";
FileSystem.makeDirectory(aFolder);
var aPath = aFolder + "/list";

var anIndex = makeTestIndex("integer", {});
anIndex.pagesRead = 0;
anIndex.readDataAt = function (theAddress, theCount, theOffset) {
	if (theCount == this.pageSize)
		this.pagesRead++;
	return xdbAtom.atomFile.readDataAt.call(this, theAddress, theCount, theOffset);
};
anIndex.create(aPath);

trace("appending " + anIdentifiers + " identifiers to one key (a second key every tenth)\n");
trace("list length       µs/append   pages read/append\n");
var aTotalStart = Date.now();
for (var aDone = 0; aDone < anIdentifiers; aDone += aBlock) {
	var aRead = anIndex.pagesRead;
	var aStart = Date.now();
	for (var i = aDone + 1; i <= aDone + aBlock; i++) {
		anIndex.insert(1, i);
		if (i % 10 == 0)
			anIndex.insert(2, i);
	}
	var aMicros = (Date.now() - aStart) * 1000 / aBlock;
	var aLength = String(aDone) + " - " + String(aDone + aBlock);
	trace(aLength + "                 ".substring(aLength.length) +
		String(aMicros.toFixed(1)).padStart(10) +
		String(((anIndex.pagesRead - aRead) / aBlock).toFixed(2)).padStart(20) + "\n");
}
anIndex.close();
trace("total " + ((Date.now() - aTotalStart) / 1000).toFixed(2) + " s\n");
FileSystem.deleteFile(String(anIndex.filename));
