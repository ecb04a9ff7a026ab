// A number index holds no NaN key: NaN compares equal to every number and orders against none,
// so a stored NaN would join another key's entry and put keys out of order. Insertion refuses it,
// searches and removals find nothing, and the index file stays as it was.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/btree/tests/btree_fixture.js");
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

function indexBytes(theIndex) {
	theIndex.flush();
	return bytesOf(FileSystem.readChunk(theIndex.filename));
}
function walk(theIndex) {
	var aKeys = [];
	theIndex.eachUp(function (theKey, theIDs) { aKeys.push(theKey + ":[" + [].concat(theIDs).join(",") + "]"); });
	return aKeys.join(" ");
}

test("a NaN key is refused by insertion and found by no search, removal or update", function () {
	// Keys that convert to NaN, as a number index converts every key.
	var unordered = [NaN, "not a number", undefined, {}];
	[{ flags: 0, name: "default" }, { flags: 1, name: "unique" }].forEach(function (theKind) {
		// Pages of five entries: with 5 and 10 keys the root is full, so a refusal that came after
		// splitting the root would show in the file.
		for (var aCount = 0; aCount <= 12; aCount++) {
			var aWhere = theKind.name + " index of " + aCount + " keys";
			var anIndex = makeTestIndex("number", { flags: theKind.flags, defaultSize: 1, pageEntries: 2 });
			anIndex.create(scratchPath("nan"));
			var aKeys = [];
			for (var i = 0; i < aCount; i++) {
				anIndex.insert((i * 7) % 13 - 0.5, i + 1);
				aKeys.push(((i * 7) % 13 - 0.5) + ":[" + (i + 1) + "]");
			}
			aKeys.sort(function (a, b) { return parseFloat(a) - parseFloat(b); });
			var aBytes = indexBytes(anIndex);
			unordered.forEach(function (theKey) {
				var aKey = String(theKey);
				assertThrows(function () { anIndex.insert(theKey, 99); }, /BTree NaN key!/, aWhere + ": insert " + aKey);
				assertThrows(function () { anIndex.insertNode(anIndex.root, theKey, 99); }, /BTree NaN key!/,
					aWhere + ": insertNode " + aKey);
				var aList = new IdList();
				assertEqual(anIndex.search(theKey, aList), undefined, aWhere + ": search " + aKey);
				assertDeepEqual(aList.ids, [], aWhere + ": search " + aKey);
				anIndex.update(theKey, 99);
				if (theKind.flags)
					anIndex.remove(theKey);
				else
					anIndex.remove(theKey, 1);
				assertDeepEqual(indexBytes(anIndex), aBytes, aWhere + ": " + aKey + " changed the file");
			});
			assertEqual(walk(anIndex), aKeys.join(" "), aWhere);
			anIndex.close();
			var again = makeTestIndex("number", {});
			again.open(anIndex.filename);
			assertEqual(walk(again), aKeys.join(" "), aWhere + ", reopened");
			again.insert(100, 100);
			assertEqual(again.search(100, new IdList()) !== undefined, true, aWhere + ", reopened: still takes keys");
			again.close();
		}
	});
});

test("keys inserted around refused NaN keys keep their order and entries", function () {
	var anIndex = makeTestIndex("number", {});
	anIndex.create(scratchPath("nan"));
	[5, 1, NaN, 3, 7, NaN, 2].forEach(function (theKey, i) {
		if (theKey !== theKey)
			assertThrows(function () { anIndex.insert(theKey, i + 1); }, /BTree NaN key!/);
		else
			anIndex.insert(theKey, i + 1);
	});
	assertEqual(walk(anIndex), "1:[2] 2:[7] 3:[4] 5:[1] 7:[5]");
	anIndex.close();
});

test("a record whose number key is NaN is stored without the key, as a refused key is", function () {
	var db = newDatabase();
	db.createIndex("byPrice", xdb.numberIndex);
	var five = db.insertRecord(new Book("five", 1, 5));
	var nan;
	var lines = capturingTrace(function () { nan = db.insertRecord(new Book("nan", 2, NaN)); });
	assertEqual(lines, "# WARNING: index byPrice, record " + nan + ": key null not inserted (Error: BTree NaN key!)\n");
	assertEqual(db.getRecord(nan).title, "nan", "the record itself is stored");
	// The old key is removed before the new one is refused; the exception reaches the caller.
	assertThrows(function () { db.updateRecord(five, new Book("five", 1, NaN)); }, /BTree NaN key!/);
	var check = function (theWhen) {
		assertDeepEqual(idsOf(db.search("byPrice", NaN)), [], theWhen + ": NaN finds nothing");
		assertDeepEqual(idsOf(db.search("byPrice", 5)), [], theWhen + ": the replaced key is gone");
		assertEqual(db.count("byPrice", false), 0, theWhen);
	};
	check("after the refusals");
	db = reopen(db);
	check("reopened");
	// Compaction builds the index in bulk; the NaN keys (of both records: the refused update
	// stored its record) are refused again, the records kept.
	lines = capturingTrace(function () { db.compact(); });
	assertDeepEqual(lines.split("\n").filter(String).sort(), [five, nan].map(function (theID) {
		return "# WARNING: index byPrice, record " + theID + ": key null not inserted (Error: BTree NaN key!)";
	}).sort());
	assertEqual(db.getRecord(nan).title, "nan", "compacted: the record itself is kept");
	check("compacted");
	// A record without its NaN key changes and goes without any refusal.
	lines = capturingTrace(function () {
		db.updateRecord(nan, new Book("nan", 2, 4));
		db.deleteRecord(five);
	});
	assertEqual(lines, "");
	assertDeepEqual(idsOf(db.search("byPrice", 4)), [nan]);
	assertEqual(db.count("byPrice", false), 1);
	db.close();
});
