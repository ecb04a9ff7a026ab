// The B-tree index object through the script layer: its file (header, pages, free pages), page
// cache, insertion and removal, identifier lists, searches and walks, sorting arrays, and damaged
// files.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/btree/tests/btree_fixture.js");
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/count_calls.js");

function fileBytes(thePath) {
	return bytesOf(FileSystem.readChunk(thePath));
}
function big32(theBytes, theOffset) {
	return (theBytes[theOffset] << 24 | theBytes[theOffset + 1] << 16 | theBytes[theOffset + 2] << 8 | theBytes[theOffset + 3]);
}
function createIndex(theKind, theParameters) {
	var anIndex = makeTestIndex(theKind, theParameters);
	anIndex.create(scratchPath(theKind));
	return anIndex;
}
function reopen(theIndex, theKind) {
	theIndex.close();
	var anIndex = makeTestIndex(theKind, {});
	anIndex.open(theIndex.filename);
	return anIndex;
}
function idsOf(theIndex, theKey) {
	var aList = new IdList();
	theIndex.search(theKey, aList);
	return aList.ids;
}
function freeList(theIndex) {
	var aList = [];
	for (var anOffset = theIndex.free; anOffset != -1; anOffset = theIndex.readFree(anOffset))
		aList.push(anOffset);
	return aList;
}

test("a new index file is its header atom and an empty root right after it", function () {
	var anIndex = createIndex("integer", { flags: 1 });
	anIndex.close();
	var aBytes = fileBytes(anIndex.filename);
	assertEqual(aBytes.length, 48 + 1008);
	assertDeepEqual(aBytes.slice(0, 48), [
		0, 0, 0, 48, 0x42, 0x54, 0x52, 0x40,  // size, "BTR@"
		0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 20, 0, 0, 0, 60,  // flags, keySize, cacheSize, entries
		0, 0, 3, 0xF0, 0, 0, 4, 0, 0, 0, 0, 48,  // pageSize 1008, defaultSize, root
		0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF]);  // free, overflow
	assertDeepEqual(aBytes.slice(48, 60), [0, 49, 0, 0, 0, 41, 0, 12, 0, 4, 0, 20], "empty root leaf");
});

test("a header written without a root names none", function () {
	var anIndex = makeTestIndex("integer", { flags: 1, pageSize: 1008 });
	anIndex.create(scratchPath("noroot"));
	anIndex.root = undefined;
	anIndex.setOffset(0);
	anIndex.writeFileAux();
	assertEqual(big32(fileBytes(anIndex.filename), 36), -1);
});

test("pages are written big-endian and read back", function () {
	var anIndex = createIndex("integer", { flags: 1 });
	anIndex.insert(7, 2);
	anIndex.insert(-5, 0x01020304);
	anIndex = reopen(anIndex, "integer");
	assertDeepEqual(fileBytes(anIndex.filename).slice(48, 96), [
		0, 49, 0, 2, 0, 41, 0, 12, 0, 4, 0, 20,
		0, 0, 0, 0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFB,
		0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 7,
		0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
	assertEqual(anIndex.search(-5), 0x01020304);
	assertEqual(anIndex.search(7), 2);
	assertEqual(anIndex.search(8), undefined);
});

test("freed pages form a stack in the index's byte order", function () {
	[0, 4].forEach(function (theOrder) {
		var anIndex = createIndex("integer", { flags: 1 | theOrder });
		var a = anIndex.makeNode().offset, b = anIndex.makeNode().offset;
		anIndex.addFree(a);
		anIndex.addFree(b);
		assertDeepEqual(freeList(anIndex), [b, a]);
		var aBytes = fileBytes(anIndex.filename);
		var expected = theOrder ? [8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF] : [0, 8, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF];
		assertDeepEqual(aBytes.slice(a, a + 8), expected, "order " + theOrder);
		assertEqual(anIndex.makeNode().offset, b);
		assertEqual(anIndex.makeNode().offset, a);
		assertEqual(anIndex.free, -1);
	});
});

// A page freed before it was ever written leaves only its 8-byte record on disk: when it is the
// last page, the file ends inside it.
test("a reopened index allocates whole pages past a last page freed before it was written", function () {
	var anIndex = createIndex("integer", { flags: 1 });
	var aLast = anIndex.makeNode().offset;
	anIndex.addFree(aLast);
	anIndex = reopen(anIndex, "integer");
	assertEqual(fileBytes(anIndex.filename).length, aLast + 8);
	assertEqual(anIndex.dataSize, aLast + anIndex.pageSize, "new pages go after the freed one");
	for (var i = 1; i <= 400; i++)
		anIndex.insert(i, i);
	assertEqual(freeList(anIndex).length, 0, "the splits took the freed page");
	anIndex = reopen(anIndex, "integer");
	for (i = 1; i <= 400; i++)
		assertEqual(anIndex.search(i), i, "key " + i);
});

test("page cache: least recently used eviction, one disk write per dirty stay", function () {
	var anIndex = createIndex("integer", { flags: 1, cacheSize: 2 });
	var p = [anIndex.makeNode(), anIndex.makeNode(), anIndex.makeNode()];
	p.forEach(function (thePage) { thePage.write(anIndex); });
	anIndex.flush();
	var aWrites = [];
	anIndex.writeDataAt = function (theAddress, theCount, theOffset) {
		aWrites.push(theOffset);
		return xdbAtom.atomFile.writeDataAt.call(this, theAddress, theCount, theOffset);
	};
	anIndex.cache = [undefined, undefined];
	var a = anIndex.readNode(p[0].offset);
	a.write(anIndex);
	a.write(anIndex);
	anIndex.readNode(p[1].offset);
	assertDeepEqual(aWrites, []);
	anIndex.readNode(p[2].offset);
	assertDeepEqual(aWrites, [p[0].offset], "the first page leaves dirty, written once");
	assertEqual(anIndex.readNode(p[1].offset), anIndex.cache[1], "a hit becomes most recent");
	assertEqual(anIndex.cache[0].offset, p[2].offset);
});

// The cache keeps its pages by offset until a script reads or assigns `cache`, and in the array
// from then on: the same operations evict, write and count the same either way.
test("page cache: kept by offset or in the slots a script looked at, the same evictions and writes", function () {
	function run(theLooked) {
		var anIndex = createIndex("integer", { flags: 1, cacheSize: 3 });
		var p = [];
		for (var i = 0; i < 6; i++)
			p.push(anIndex.makeNode());
		p.forEach(function (thePage) { thePage.write(anIndex); });
		anIndex.flush();
		if (theLooked)
			assertEqual(anIndex.cache.length, 3);
		function which(thePage) {
			for (var k = 0; k < p.length; k++) {
				if (thePage !== undefined && p[k].offset == thePage.offset)
					return k;
			}
			return thePage;
		}
		var aWrites = [];
		anIndex.writeDataAt = function (theAddress, theCount, theOffset) {
			aWrites.push(which({ offset: theOffset }));
			return xdbAtom.atomFile.writeDataAt.call(this, theAddress, theCount, theOffset);
		};
		function read(k) { return anIndex.readNode(p[k].offset); }
		var aRun = { made: read(0) !== p[0] };
		read(0).write(anIndex);
		read(1);
		read(2).write(anIndex);
		read(0);
		read(3);       // evicts 1, clean
		read(4);       // evicts 2, dirty: written now
		read(0).write(anIndex);
		aRun.evicted = aWrites.slice();
		aRun.cached = anIndex.cache.map(which);
		anIndex.deleteCache(p[3].offset);
		aRun.deleted = anIndex.cache.filter(function (thePage) { return thePage !== undefined; }).map(which);
		anIndex.flushCache();
		aRun.flushed = aWrites.slice(aRun.evicted.length);
		aRun.counts = [anIndex.readHit, anIndex.readMissed, anIndex.writeHit, anIndex.writeMissed];
		return aRun;
	}
	[run(false), run(true)].forEach(function (theRun, theLooked) {
		var aCase = theLooked ? "slots: " : "by offset: ";
		assertEqual(theRun.made, true, aCase + "a page not cached is read into a new page object");
		assertDeepEqual(theRun.evicted, [2], aCase + "the dirty page evicted is written once, at its eviction");
		assertDeepEqual(theRun.cached, [3, 4, 0], aCase + "least recently used first");
		assertDeepEqual(theRun.deleted, [4, 0], aCase + "a deleted page leaves without being written");
		assertDeepEqual(theRun.flushed, [0], aCase + "the flush writes the page still dirty");
		assertDeepEqual(theRun.counts, [3, 5, 3, 0], aCase + "read hits and misses, write hits and misses");
	});
});

test("page cache: a large cache finds its pages at once and writes each dirty page once", function () {
	var anIndex = createIndex("integer", { flags: 1, cacheSize: 5000 });
	for (var i = 1; i <= 20000; i++)
		anIndex.insert(i, i);
	var aWrites = {};
	anIndex.writeDataAt = function (theAddress, theCount, theOffset) {
		aWrites[theOffset] = (aWrites[theOffset] || 0) + 1;
		return xdbAtom.atomFile.writeDataAt.call(this, theAddress, theCount, theOffset);
	};
	anIndex.flush();
	var aPages = (anIndex.dataSize - 48) / anIndex.pageSize;
	assertEqual(Object.keys(aWrites).length, aPages, "every page");
	assertEqual(Object.keys(aWrites).every(function (k) { return aWrites[k] == 1; }), true);
	anIndex = reopen(anIndex, "integer");
	for (i = 1; i <= 20000; i += 97)
		assertEqual(anIndex.search(i), i, "key " + i);
});

// Pages and free records move by positioned I/O while readDataAt and writeDataAt are the atom
// file's; replaced ones see every transfer, and the file comes out the same either way.
test("file access: replaced readDataAt/writeDataAt see every transfer, the same bytes result", function () {
	function build(theReplaced) {
		var anIndex = createIndex("string", { pageEntries: 5, overflowEntries: 20, cacheSize: 3 });
		var aCalls = { read: 0, write: 0 };
		if (theReplaced) {
			anIndex.readDataAt = function (theAddress, theCount, theOffset) {
				aCalls.read++;
				return xdbAtom.atomFile.readDataAt.call(this, theAddress, theCount, theOffset);
			};
			anIndex.writeDataAt = function (theAddress, theCount, theOffset) {
				aCalls.write++;
				return xdbAtom.atomFile.writeDataAt.call(this, theAddress, theCount, theOffset);
			};
		}
		for (var i = 0; i < 300; i++)
			anIndex.insert("k" + (i % 60), i);
		for (i = 0; i < 300; i += 3)
			anIndex.remove("k" + (i % 60), i);
		var aKeys = [];
		anIndex.eachUp(function (theKey, theIDs) { aKeys.push(theKey + ":" + theIDs.length); });
		anIndex.close();
		return { calls: aCalls, keys: aKeys, bytes: fileBytes(anIndex.filename) };
	}
	var own = build(false), replaced = build(true);
	assertEqual(replaced.calls.read > 0 && replaced.calls.write > 0, true, "every transfer reaches the replaced methods");
	assertDeepEqual(replaced.keys, own.keys);
	assertDeepEqual(replaced.bytes, own.bytes);
});

test("a flush writes the dirty pages in offset order; a closed index refuses page reads", function () {
	var anIndex = createIndex("integer", { flags: 1, cacheSize: 8 });
	var p = [];
	for (var i = 0; i < 6; i++)
		p.push(anIndex.makeNode());
	// Every page cached, then clean.
	p.forEach(function (thePage) { thePage.write(anIndex); });
	anIndex.flush();
	var aWrites = [];
	anIndex.writeDataAt = function (theAddress, theCount, theOffset) {
		aWrites.push(theOffset);
		return xdbAtom.atomFile.writeDataAt.call(this, theAddress, theCount, theOffset);
	};
	[4, 1, 5, 0, 3].forEach(function (k) { p[k].write(anIndex); });
	// A clean page with a flush of its own is still called, in its place.
	p[2].flush = function (theFile) {
		aWrites.push("own " + this.offset);
	};
	anIndex.flushCache();
	assertDeepEqual(aWrites, [0, 1, 2, 3, 4, 5].map(function (k) { return k == 2 ? "own " + p[k].offset : p[k].offset; }));
	delete p[2].flush;
	delete anIndex.writeDataAt;
	anIndex.close();
	assertEqual(assertThrows(function () { p[2].read(anIndex); }).code, xdb._errno.EBADF);
});

test("unique index: duplicates refused, splits keep every key, removal by key", function () {
	var anIndex = createIndex("integer", { flags: 1 });
	for (var i = 1; i <= 82; i++)
		anIndex.insert(i, i * 10);
	assertEqual(anIndex.root.offset != 48, true, "the 82nd key split the root");
	assertThrows(function () { anIndex.insert(41, 1); }, /BTree duplicate key!/);
	assertThrows(function () { anIndex.remove(3, 7); }, /Bad key rawID/);
	anIndex.remove(3, 30);
	anIndex.remove(4);
	assertEqual(anIndex.search(3), undefined);
	assertEqual(anIndex.count(true), 80);
	anIndex.update(5, 55);
	assertEqual(anIndex.search(5), 55);
	for (i = 1; i <= 82; i++)
		anIndex.remove(i);
	assertEqual(anIndex.count(true), 0);
	assertEqual(freeList(anIndex).length, (anIndex.dataSize - 48) / anIndex.pageSize - 1,
		"the tree shrank back to a root leaf, every other page free");
});

test("update with the identifier the key has marks nothing written", function () {
	var anIndex = createIndex("integer", { flags: 1 });
	anIndex.insert(1, 5);
	anIndex.flush();
	anIndex.update(1, 5);
	assertEqual(anIndex.root.changes, 0);
	anIndex.update(1, 6);
	assertEqual(anIndex.root.changes, 1);
});

test("identifier lists: inline slots, then a chain over overflow pages", function () {
	var anIndex = createIndex("integer", {});
	var ids = [];
	for (var i = 1; i <= 85; i++) {
		anIndex.insert(9, i);
		ids.push(i);
	}
	anIndex = reopen(anIndex, "integer");
	assertDeepEqual(idsOf(anIndex, 9), ids, "list order");
	assertEqual(anIndex.count(false), 85);
	assertEqual(anIndex.count(true), 1);
	anIndex.insert(9, 50);
	assertEqual(anIndex.count(false), 85, "an identifier already in the chain is not added again");
	assertEqual(anIndex.removeKeyID(anIndex.root, 9, 1000), true);
	assertEqual(anIndex.removeKeyID(anIndex.root, 8, 1), false);
	for (i = 1; i <= 84; i++)
		anIndex.remove(9, i);
	assertDeepEqual(idsOf(anIndex, 9), [85]);
	assertEqual(freeList(anIndex).length, 1, "the emptied overflow page went to the free list");
	assertEqual(anIndex.overflow, -1);
	anIndex.remove(9, 85);
	var aSeen = [];
	anIndex.eachUpLeaf = function (theFunction, theKey, theValues) { aSeen.push([theKey, theValues]); };
	anIndex.eachUp(function () {});
	assertDeepEqual(aSeen, [[9, []]], "a key without identifiers stays, with an empty list");
});

test("removing a whole key of a default index releases its chain", function () {
	var anIndex = createIndex("integer", {});
	for (var i = 1; i <= 200; i++)
		anIndex.insert(1, i);
	anIndex.insert(2, 1);
	var aPages = (anIndex.dataSize - 48) / anIndex.pageSize - 1;
	anIndex.removeKey(1);
	assertEqual(freeList(anIndex).length, aPages, "every overflow page is free again");
	assertDeepEqual(idsOf(anIndex, 2), [1]);
});

// The descent of removeKeyID calls removeKeyID on each child it enters: one call per page of the
// path, a page read by readNode before each call after the first.
test("removeKeyID: a replaced removeKeyID is called on every page of the path down to the key", function () {
	var anIndex = createIndex("integer", { defaultSize: 256 });
	for (var i = 1; i <= 2000; i++)
		anIndex.insert(i, i);
	var aDeepest = 0;
	[1, 777, 1500, 2000, 5000].forEach(function (theKey) {
		var aRemovals = countCalls(anIndex, "removeKeyID"), aReads = countCalls(anIndex, "readNode");
		try {
			assertEqual(anIndex.remove(theKey, theKey), undefined);
		}
		finally {
			aRemovals.restore();
			aReads.restore();
		}
		aDeepest = Math.max(aDeepest, aReads.calls);
		assertEqual(aRemovals.calls, aReads.calls + 1, "key " + theKey);
		assertDeepEqual(idsOf(anIndex, theKey), [], "key " + theKey);
	});
	assert(aDeepest >= 2, "the tree is three pages deep or more");
	assertDeepEqual(idsOf(anIndex, 778), [778]);
});

test("an overflow page without a free entry is refused before the chain changes", function () {
	var anIndex = createIndex("integer", {});
	for (var i = 1; i <= 20; i++)
		anIndex.insert(1, i);
	var aFull = anIndex.makeOverflow();
	for (var j = 0; j < 3; j++)
		aFull.addEntry(anIndex, j, 1000 + j);
	assertEqual(aFull.isFull(), true);
	anIndex.getOverflow = function () { return aFull; };
	assertThrows(function () { anIndex.insert(1, 21); });
	assertEqual(anIndex.count(false), 20);
	delete anIndex.getOverflow;
	anIndex.insert(1, 21);
	assertEqual(anIndex.count(false), 21);
});

test("long identifier lists: appends go to the end of each chain, after removals, releases and a reopen", function () {
	// 1 KB pages: 20 identifiers inline, 60 per overflow entry, four entries per overflow page.
	var anIndex = createIndex("integer", {});
	// Reading `cache` turns the cache into slots searched one by one: appends must not need it.
	var aCacheReads = 0;
	var aCacheProperty = Object.getOwnPropertyDescriptor(xdbBtree.index, "cache");
	Object.defineProperty(anIndex, "cache", {
		get: function () {
			aCacheReads++;
			return aCacheProperty.get.call(this);
		},
		set: aCacheProperty.set,
		configurable: true
	});
	var aModel = {};
	function add(theKey, theID) {
		anIndex.insert(theKey, theID);
		(aModel[theKey] = aModel[theKey] || []).push(theID);
	}
	function remove(theKey, theID) {
		anIndex.remove(theKey, theID);
		aModel[theKey].splice(aModel[theKey].indexOf(theID), 1);
	}
	function numeric(a, b) { return a - b; }
	function check(theWhen, theLastOfKey1) {
		var aTotal = 0;
		for (var aKey in aModel) {
			var anIDs = idsOf(anIndex, Number(aKey));
			assertDeepEqual(anIDs.slice().sort(numeric), aModel[aKey].slice().sort(numeric), theWhen + ": key " + aKey);
			aTotal += aModel[aKey].length;
		}
		assertEqual(anIndex.count(false), aTotal, theWhen + ": identifiers counted");
		if (theLastOfKey1 !== undefined)
			assertEqual(idsOf(anIndex, 1).pop(), theLastOfKey1, theWhen + ": the last append ends the list");
	}
	// Overflow pages an insertion reads through the index.
	function pagesReadBy(theBody) {
		var aCount = 0;
		anIndex.readOverflow = function (theOffset) {
			aCount++;
			return xdbBtree.index.readOverflow.call(this, theOffset);
		};
		theBody();
		delete anIndex.readOverflow;
		return aCount;
	}
	// Two chains grow side by side, so that each runs over pages it shares with the other.
	for (var i = 1; i <= 1500; i++) {
		add(1, i);
		if (i % 3 == 0)
			add(2, i);
	}
	assert((anIndex.dataSize - 48) / anIndex.pageSize - 1 >= 6, "several overflow pages");
	check("appended", 1500);
	assertEqual(aCacheReads, 0, "the chains' ends are found without the cache's slots");
	assert(pagesReadBy(function () { add(1, 1501); }) <= 2, "an append reads the chain's last page and at most the overflow page being filled");

	// Removals from the end free the last entries, so the chain ends earlier; appends go there.
	for (i = 1501; i > 1300; i--)
		remove(1, i);
	for (i = 7; i < 700; i += 7)
		remove(1, i);
	for (i = 1502; i <= 1800; i++)
		add(1, i);
	check("removed, then appended", 1800);
	anIndex.insert(1, 1600);
	check("an identifier in the chain is not added again", 1800);
	add(1, 1400);
	check("an identifier below the largest, not in the list", 1400);

	anIndex = reopen(anIndex, "integer");
	check("reopened");
	anIndex.insert(1, 1000);
	check("after a reopen an identifier in the chain is not added again");
	for (i = 1801; i <= 1900; i++)
		add(1, i);
	check("reopened, then appended", 1900);
	assert(pagesReadBy(function () { add(1, 1901); }) <= 2, "after one walk, an append reads the chain's last page and at most the overflow page being filled");

	// Emptied and released chains give their entries and pages to new chains.
	aModel[1].slice().forEach(function (theID) { remove(1, theID); });
	for (i = 1; i <= 600; i++) {
		add(3, i);
		if (i % 2 == 0)
			add(2, 2000 + i);
	}
	check("key 1 emptied, key 3 made");
	anIndex.removeKey(2);
	delete aModel[2];
	for (i = 1; i <= 600; i++) {
		add(4, i);
		add(3, 1000 + i);
	}
	check("key 2 released, key 4 made");
	anIndex = reopen(anIndex, "integer");
	check("reopened at the end");
});

test("an array or Int32Array of identifiers goes in under its key in one insertion, as one insertion each would", function () {
	var aByArray = createIndex("string", { keySize: 8 });
	var aByOne = makeTestIndex("string", { keySize: 8 });
	aByOne.create(scratchPath("string-one"));
	// Lists inline, over one overflow entry, and over several pages; a key met again; an empty list.
	var aLists = [["b", [3, 1, 2]], ["a", []], ["c", []], ["c", [9]], ["b", [4, 5]]];
	var aLong = [];
	for (var i = 1; i <= 700; i++)
		aLong.push(i * 2);
	aLists.push(["long", aLong], ["long", [1, 3, 2]]);
	aLists.forEach(function (theList, theIndex) {
		aByArray.insert(theList[0], theIndex % 2 ? Int32Array.from(theList[1]) : theList[1]);
		if (!theList[1].length)
			aByOne.insert(theList[0], 0);
		theList[1].forEach(function (theID) { aByOne.insert(theList[0], theID); });
	});
	["a", "b", "c", "long"].forEach(function (theKey) {
		assertDeepEqual(idsOf(aByArray, theKey), idsOf(aByOne, theKey), "identifiers of " + theKey);
	});
	assertEqual(aByArray.count(false), aByOne.count(false));
	assertEqual(aByArray.count(true), aByOne.count(true));
	aByArray.flush();
	aByOne.flush();
	assertDeepEqual(fileBytes(aByArray.filename), fileBytes(aByOne.filename), "the same pages, byte for byte");
	aByArray = reopen(aByArray, "string");
	assertDeepEqual(idsOf(aByArray, "long"), idsOf(aByOne, "long"), "after a reopen");

	var aUnique = createIndex("integer", { flags: 1 });
	aUnique.insert(1, [7]);
	assertEqual(aUnique.search(1), 7);
	assertThrows(function () { aUnique.insert(2, [8, 9]); }, /one identifier/);
	assertThrows(function () { aUnique.insert(2, []); }, /one identifier/);
	assertThrows(function () { aUnique.insert(2, new Int32Array([8, 9])); }, /one identifier/);
	assertEqual(aUnique.count(true), 1, "nothing went in");
});

test("searches and walks: search, filterSearch, searchKey, partialSearch, statistics", function () {
	var anIndex = createIndex("string", { keySize: 8 });
	["a", "ab", "abc", "abz", "b", "\u00e9t\u00e9", "\u00e8re", "abcdefghXYZ"].forEach(function (theKey, i) {
		anIndex.insert(theKey, i + 1);
	});
	var aList = new IdList();
	anIndex.partialSearch("ab", aList);
	assertDeepEqual(aList.ids, [2, 3, 8, 4]);
	aList = new IdList();
	anIndex.partialSearch("\u00e9", aList);
	assertDeepEqual(aList.ids, [6], "a prefix is compared over its UTF-8 bytes");
	aList = new IdList();
	anIndex.partialSearch("abcdefghijklmnop", aList);
	assertDeepEqual(aList.ids, [8], "a prefix longer than the key field matches over the field");
	aList = new IdList();
	anIndex.filterSearch(function (theKey) { return theKey.length == 1; }, aList);
	assertDeepEqual(aList.ids, [1, 5]);
	aList = new IdList();
	anIndex.filterSearch(undefined, aList);
	assertEqual(aList.ids.length, 8);
	aList = new IdList();
	anIndex.searchKey(undefined, aList);
	assertEqual(aList.ids.length, 8);
	var aStatistics = anIndex.statistics();
	assertEqual(aStatistics.depth, 2);
	assertEqual(aStatistics.countKeys(), 8);
	assertEqual(aStatistics.maxKeySize, 8);
	var anIntegers = createIndex("integer", { flags: xdb.integerIndex });
	var aResult = new IdList();
	assertEqual(anIntegers.partialSearch("1", aResult), aResult);
	assertEqual(anIntegers.statistics().depth, 1);
});

test("partialSearch descends only into pages that can hold the prefix, and finds every key", function () {
	// Every word of one to three letters over "abcd" in a deep tree of tiny pages (two keys at
	// least per page), and a unique and a default index, whose pages differ.
	var aWords = [];
	(function add(thePrefix) {
		if (thePrefix.length == 3)
			return;
		"abcd".split("").forEach(function (aLetter) {
			aWords.push(thePrefix + aLetter);
			add(thePrefix + aLetter);
		});
	})("");
	[{ flags: 1, entry: 16 }, { flags: 0, entry: 4 + 4 + 2 + 8 + 4 * 2 }].forEach(function (theKind) {
		var anIndex = createIndex("string", { flags: theKind.flags, keySize: 8, defaultSize: 12 + 5 * theKind.entry, pageEntries: 2 });
		aWords.forEach(function (aWord, i) { anIndex.insert(aWord, i + 1); });
		assert(anIndex.statistics().depth >= 3, "the tree is deep");
		var aReads = 0;
		anIndex.readNode = function (theOffset) {
			aReads++;
			return xdbBtree.index.readNode.call(this, theOffset);
		};
		function reads(thePrefix) {
			aReads = 0;
			var aList = new IdList();
			anIndex.partialSearch(thePrefix, aList);
			var anExpected = [];
			aWords.forEach(function (aWord, i) { if (aWord.indexOf(thePrefix) == 0) anExpected.push(i + 1); });
			assertDeepEqual(aList.ids.slice().sort(function (a, b) { return a - b; }), anExpected, "prefix '" + thePrefix + "'");
			return aReads;
		}
		var anAll = reads("");
		["a", "b", "d", "ab", "ba", "dd", "abc", "dda", "ddd", "aaa", "e", "0", "abcd", "bcdx"].forEach(function (aPrefix) {
			assert(reads(aPrefix) * 3 < anAll, "prefix '" + aPrefix + "' read " + aReads + " of " + anAll + " pages");
		});
	});
});

// Keys k with low <= k < high, in key order, by a descent that reads only the pages that can hold
// them: integer, number and string keys, unique and default indexes of tiny pages (a deep tree),
// and keys whose identifiers spill into overflow pages.
test("rangeSearch: [low, high) over every key kind, reading only the pages that can hold it", function () {
	var kinds = [
		{ kind: "integer", key: function (i) { return i * 3 - 90; } },
		{ kind: "number", key: function (i) { return (i - 30) / 4; } },
		{ kind: "string", key: function (i) { return String.fromCharCode(97 + (i >> 3), 97 + (i & 7)); } }
	];
	kinds.forEach(function (theKind) {
		[{ flags: 1, ids: 1 }, { flags: 0, ids: 3 }].forEach(function (theUnique) {
			// Pages of five entries.
			var aParameters = { flags: theUnique.flags, defaultSize: 1, pageEntries: 2, overflowEntries: 20 };
			if (theKind.kind == "string")
				aParameters.keySize = 8;
			var anIndex = createIndex(theKind.kind, aParameters);
			var aKeys = [], anIDs = {};
			for (var i = 0; i < 60; i++) {
				// Key 7's identifiers fill an overflow chain in the default index.
				var aCount = theUnique.flags ? 1 : (i == 7 ? 45 : theUnique.ids);
				aKeys.push(theKind.key(i));
				anIDs[theKind.key(i)] = [];
				for (var j = 0; j < aCount; j++) {
					anIndex.insert(theKind.key(i), 1000 * i + j + 1);
					anIDs[theKind.key(i)].push(1000 * i + j + 1);
				}
			}
			assert(anIndex.statistics().depth >= 3, "the tree is deep");
			var aReads = 0;
			anIndex.readNode = function (theOffset) {
				aReads++;
				return xdbBtree.index.readNode.call(this, theOffset);
			};
			function range(theLow, theHigh) {
				aReads = 0;
				var aList = new IdList();
				assertEqual(anIndex.rangeSearch(theLow, theHigh, aList), aList);
				var anExpected = [];
				aKeys.forEach(function (k) {
					if ((theLow === undefined || k >= theLow) && (theHigh === undefined || k < theHigh))
						anExpected = anExpected.concat(anIDs[k]);
				});
				var aName = theKind.kind + "/" + theUnique.flags + " [" + theLow + ", " + theHigh + ")";
				assertDeepEqual(aList.ids.slice().sort(function (a, b) { return a - b; }), anExpected, aName);
				return aReads;
			}
			var k = aKeys;
			var anAll = range(undefined, undefined);
			// [bounds, whether the range is narrow enough to read few pages]
			[[k[10], k[11], true], [k[10], k[13], true], [k[0], k[1], true], [k[59], undefined, true],
				[undefined, k[1], true], [k[5], k[9], true], [k[20], k[20], true], [k[30], k[20], true],
				[k[7], k[8], true], [k[0], k[59], false], [undefined, k[30], false]].forEach(function (theCase) {
				var aRead = range(theCase[0], theCase[1]);
				if (theCase[2])
					assert(aRead * 3 < anAll, theKind.kind + " [" + theCase[0] + ", " + theCase[1] + ") read " + aRead + " of " + anAll + " pages");
			});
			// Bounds between stored keys.
			if (theKind.kind == "integer")
				range(k[10] + 1, k[12] - 1);
			else if (theKind.kind == "number")
				range(k[10] + 0.1, k[12] + 0.1);
			else
				range(k[10] + "a", k[12] + "a");
		});
	});
	var aNumbers = createIndex("number", {});
	[1, 2, 3].forEach(function (theKey) { aNumbers.insert(theKey, theKey); });
	[[NaN, 3], [1, NaN], [-Infinity, Infinity]].forEach(function (theBounds, i) {
		var aList = new IdList();
		aNumbers.rangeSearch(theBounds[0], theBounds[1], aList);
		assertDeepEqual(aList.ids, i == 2 ? [1, 2, 3] : [], "a NaN bound holds no key");
	});
});

// count walks the pages below the root itself while countNode and readNode are the index's own,
// taking the pages the cache holds (changed, not yet written) from the cache. Replaced methods see
// one countNode call per page and one readNode call per page below the root, as before, and every
// way counts the same: integer keys in a unique index, string keys in a default index with keys
// whose identifiers spill into overflow pages and keys whose identifiers were all removed.
test("count: the index's own walk and replaced countNode/readNode count alike, changed pages included", function () {
	var kinds = [
		{ kind: "integer", flags: 1, key: function (i) { return i * 7 - 300; }, ids: function () { return 1; } },
		{ kind: "string", flags: 0, keySize: 8, key: function (i) { return "k" + (1000 + i); },
			ids: function (i) { return i % 17 == 0 ? 50 : i % 3 + 1; } }
	];
	kinds.forEach(function (theKind) {
		// Pages of five entries and a cache of three: most pages of the walk are not cached.
		var aParameters = { flags: theKind.flags, defaultSize: 1, pageEntries: 2, overflowEntries: 20, cacheSize: 3 };
		if (theKind.keySize)
			aParameters.keySize = theKind.keySize;
		var anIndex = createIndex(theKind.kind, aParameters);
		var aModel = { keys: 0, ids: 0 };
		function insert(i) {
			for (var j = 0; j < theKind.ids(i); j++)
				anIndex.insert(theKind.key(i), 1000 * i + j + 1);
			aModel.keys += 1;
			aModel.ids += theKind.ids(i);
		}
		function removeAll(i) {
			for (var j = 0; j < theKind.ids(i); j++)
				anIndex.remove(theKind.key(i), 1000 * i + j + 1);
			// A default index keeps the key without identifiers; count(true) leaves it out.
			aModel.keys -= 1;
			aModel.ids -= theKind.ids(i);
		}
		function check(theName) {
			var aLookups = anIndex.readHit + anIndex.readMissed;
			assertEqual(anIndex.count(true), aModel.keys, theName + ": keys");
			var aWalked = anIndex.readHit + anIndex.readMissed - aLookups;
			assertEqual(anIndex.count(false), aModel.ids, theName + ": identifiers");
			return aWalked;
		}
		// Counted between changes, never flushed: the changed pages are only in the cache.
		for (var i = 0; i < 120; i++) {
			insert(i);
			if (i % 10 == 9)
				check(theKind.kind + " after insert " + i);
		}
		for (i = 0; i < 120; i += 4) {
			removeAll(i);
			if (i % 20 == 0)
				check(theKind.kind + " after removing " + i);
		}
		assert(anIndex.statistics().depth >= 3, "the tree is deep");
		var anOwnLookups = check(theKind.kind + " own methods");

		// The own walk may read pages lying together in one transfer; a replaced readDataAt is
		// called for each page read from the file, one page per call.
		var aTransfers = [];
		anIndex.readDataAt = function (theAddress, theCount, theOffset) {
			aTransfers.push(theCount);
			return xdbAtom.atomFile.readDataAt.call(this, theAddress, theCount, theOffset);
		};
		var aMissed = anIndex.readMissed;
		check(theKind.kind + " readDataAt replaced");
		assertEqual(aTransfers.length, anIndex.readMissed - aMissed, "one transfer per page missed");
		assert(aTransfers.every(function (theCount) { return theCount == anIndex.pageSize; }), "a page per transfer");
		delete anIndex.readDataAt;

		var aCounted = [], aRead = [];
		anIndex.countNode = function (thePage, onlyKey) {
			aCounted.push(thePage.offset);
			return xdbBtree.index.countNode.call(this, thePage, onlyKey);
		};
		anIndex.readNode = function (theOffset) {
			aRead.push(theOffset);
			return xdbBtree.index.readNode.call(this, theOffset);
		};
		var aReplacedLookups = check(theKind.kind + " replaced methods");
		assertEqual(aCounted[0], anIndex.root.offset, "the walk starts at the root");
		assertDeepEqual(aCounted.slice(1, aRead.length / 2 + 1), aRead.slice(0, aRead.length / 2),
			"countNode is called on each page readNode returned");
		assertEqual(aCounted.length, aRead.length + 2, "both counts: one countNode call per page, readNode for every page below the root");
		assertEqual(aReplacedLookups, anOwnLookups, "the cache counts the same lookups");
		assertEqual(aReplacedLookups, aRead.length / 2);

		// Only one of the two replaced: the other is called by name all the same.
		delete anIndex.countNode;
		aRead = [];
		check(theKind.kind + " readNode replaced");
		assertEqual(aRead.length, 2 * anOwnLookups);
		delete anIndex.readNode;
		anIndex.countNode = function (thePage, onlyKey) {
			aCounted.push(thePage.offset);
			return xdbBtree.index.countNode.call(this, thePage, onlyKey);
		};
		aCounted = [];
		check(theKind.kind + " countNode replaced");
		assertEqual(aCounted.length, 2 * (anOwnLookups + 1));
		delete anIndex.countNode;

		anIndex = reopen(anIndex, theKind.kind);
		check(theKind.kind + " reopened");
		// A child that leads back to the root is a cycle: refused, not followed.
		var aRoot = anIndex.root.offset;
		anIndex.close();
		FileSystem.writeChunk(anIndex.filename, new Uint8Array([aRoot >>> 24, aRoot >>> 16 & 255, aRoot >>> 8 & 255, aRoot & 255]), aRoot + 12);
		var aDamaged = makeTestIndex(theKind.kind, {});
		aDamaged.open(anIndex.filename);
		assertThrows(function () { aDamaged.count(true); }, undefined, theKind.kind + " cycle");
		aDamaged.close();
	});
});

test("statistic objects", function () {
	var s = new xdbBtree._Statistic();
	s.add(2);
	s.add(4);
	assertEqual(s.toString(), "3 (+/- 1) + [2, 4]");
	assertEqual(s.adjust(), 4);
	assertEqual(new xdbBtree._Statistic().maxValue, -2147483647);
});

test("sorting arrays: ranks by key order, growth, identifiers outside the array", function () {
	var anArray = new xdbBtree.SortingArray(10);
	assertEqual(anArray.length, 10);
	assertEqual(anArray.index, 0);
	var anIndex = createIndex("integer", {});
	anIndex.insert(7, 2);
	anIndex.insert(5, 1);
	anIndex.insert(5, 3);
	anIndex.insert(6, 99);
	anIndex.insert(6, -4);
	anIndex.buildSortingArray(anArray);
	assertEqual(anArray.index, 3);
	assertEqual(anArray.compare(1, 3), 0);
	assertEqual(anArray.compare(2, 1), 2);
	assertEqual(anArray.compare(0, 1), -1, "an identifier without a key orders first");
	assertEqual(anArray.compare(99, 1), -1, "beyond the array: no key");
	assertEqual(anArray.compare(-4, 1), -1, "negative: no key");
	anArray.length = 1000000;
	assertEqual(anArray.compare(999999, 1), -1, "a longer length does not reach beyond the block");
	anArray = new xdbBtree.SortingArray(10);
	anArray.setValue(1500, 9);
	assertEqual(anArray.length, 2058);
	assertEqual(anArray.compare(1500, 1600), 9);
	assertEqual(anArray.compare(11, 1), 1, "grown ranks are 0");
	assertThrows(function () { anArray.setValue(-1, 1); });
	var aFailed = new xdbBtree.SortingArray(-1);
	assertEqual(aFailed.compare(1, 2), 0, "an array without a block holds no keys");
	aFailed.setValue(3, 4);
	assertEqual(aFailed.compare(3, 0), 4, "grown from nothing");
	assertEqual(anIndex.getSortingArray(10), anIndex.getSortingArray(10), "kept until the index changes");
	var aKept = anIndex.sortingArray;
	anIndex.insert(8, 5);
	assert(anIndex.getSortingArray(10) !== aKept, "an insertion drops it");
});

test("damaged files raise the engine error instead of being trusted", function () {
	var cases = [
		{ name: "page count beyond the page", offset: 48 + 2, bytes: [0xFF, 0xFF] },
		{ name: "page kind", offset: 48, bytes: [0, 0] },
		{ name: "entry size", offset: 48 + 6, bytes: [0x40, 0] },
		{ name: "header page size", offset: 28, bytes: [0x7F, 0, 0, 0] },
		{ name: "header type", offset: 4, bytes: [0x41] }
	];
	cases.forEach(function (theCase) {
		var anIndex = createIndex("integer", { flags: 1 });
		for (var i = 0; i < 100; i++)
			anIndex.insert(i, i + 1);
		anIndex.close();
		FileSystem.writeChunk(anIndex.filename, new Uint8Array(theCase.bytes), theCase.offset);
		var aReopened = makeTestIndex("integer", {});
		assertThrows(function () {
			aReopened.open(anIndex.filename);
			aReopened.count(true);
		}, undefined, theCase.name);
	});
	var anIndex = createIndex("integer", { flags: 1 });
	anIndex.free = 48;
	assertThrows(function () { anIndex.makeNode(); }, undefined, "a free list pointing at a live page");
	var aPage = new xdbBtree.DefaultPage(48, 16);
	assertThrows(function () { aPage.read(anIndex); }, undefined, "a buffer smaller than a page");
	assertThrows(function () { anIndex.searchNode(new xdbBtree.DefaultPage(48, 1008), 1); }, undefined, "an unread page");
});

// A string index whose key size is 0 (its header can say so) keeps keys of no bytes, all equal:
// a bulk build takes every pair under the one key.
test("bulk build into a string index of key size 0", function () {
	var anIndex = createIndex("string", { keySize: 0, pageEntries: 2, overflowEntries: 20 });
	var aResult = anIndex.bulkBuild(["b", "a", "c"], [1, 2, 3]);
	assertDeepEqual([aResult.refused, aResult.deferred], [[], []]);
	assertEqual(anIndex.count(false), 3);
	assertEqual(anIndex.count(true), 1);
	anIndex.close();
});
