// Indexes built in bulk: by compact, and by insertRecords into empty indexes. Each index must end
// holding what inserting the records one by one in the same order gives (keys, identifier lists
// in order, refusals of a unique index), in a tree the insert and removal paths go on with.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

// A unique string index: two books of one title (case counts) cannot both be in it.
Book.prototype.byLabel = function (theID, theTarget) { theTarget.handle(this.title, theID); };

var kTitles = ["alpha", "Beta", "ALPHA", "gamma", "Été", "ìota", "", "x".repeat(80) + "a", "x".repeat(80) + "b"];
var kWords = ["red", "green", "blue", "RED", "cyan"];

// The indexes of every kind, on small pages: deep trees, and lists that spill into overflow pages
// (two identifiers inline, four per overflow entry).
var kIndexes = [
	["byTitle", xdb.defaultIndex, { defaultSize: 256 }],
	["byLabel", xdb.uniqueIndex | xdb.caseSensitive, { defaultSize: 256 }],
	["byYear", xdb.integerIndex, { defaultSize: 256, pageEntries: 3, overflowEntries: 5 }],
	["byPrice", xdb.numberIndex, { defaultSize: 256 }],
	["byWord", xdb.defaultIndex, { pageEntries: 2, overflowEntries: 4, defaultSize: 256 }]
];
function declareIndexes(db) {
	kIndexes.forEach(function (d) { db.createIndex(d[0], d[1], d[2]); });
}

// An update that changes a record's key in the unique index raises when that key is taken or
// the record's old key was refused; updates keep the title.
function updatedBook(rng, theOld) {
	var aBook = randomBook(rng);
	aBook.title = theOld.title;
	return aBook;
}

function randomBook(rng) {
	var words = [];
	for (var n = rng.below(4); n > 0; n--)
		words.push(rng.pick(kWords));
	return new Book(rng.pick(kTitles) + (rng.below(3) ? "" : " " + rng.below(40)),
		1900 + rng.below(60), rng.below(20) / 4 - 1, words);
}

// Every key of every index with its identifiers in list order, and each index's count of keys.
function dump(db) {
	var out = {};
	db.indexes.items.forEach(function (anIndex) {
		var entries = [];
		anIndex.eachUp(function (theKey, theIDs) {
			entries.push([theKey, typeof theIDs == "number" ? [theIDs] : theIDs.slice()]);
		});
		out[anIndex.name] = { entries: entries, keys: db.count(anIndex.name, true) };
	});
	return JSON.stringify(out);
}

// What the indexes hold when the records are inserted one by one in file order: every index
// emptied and refilled through the insert path. Returns the trace it wrote.
function refillOneByOne(db) {
	return capturingTrace(function () {
		db.indexes.clean(db.path);
		for (var at = 8; at < db.dataSize;) {
			var head = db.readHead(at);
			if (xdb.database._isRecordType(head.type)) {
				var value = db.readRecord(at);
				if (value && !(value instanceof Chunk))
					db.indexes.insert(value, head.id);
			}
			at += head.size;
		}
	});
}

// Compares every search of every index with the model of the records.
function checkSearches(db, model, where) {
	function expect(theMethod, theKey, theSame) {
		return expectedIDs(model, theMethod, function (k) { return theSame(k, theKey); });
	}
	var folded = function (a, b) { return String(a).toLowerCase() == String(b).toLowerCase(); };
	var same = function (a, b) { return a === b; };
	kTitles.forEach(function (t) {
		assertDeepEqual(sorted(idsOf(db.search("byTitle", t))), expect("byTitle", t, folded), where + "title " + t);
	});
	kWords.forEach(function (w) {
		assertDeepEqual(sorted(idsOf(db.search("byWord", w))), expect("byWord", w, folded), where + "word " + w);
	});
	for (var year = 1900; year < 1960; year += 7)
		assertDeepEqual(sorted(idsOf(db.search("byYear", year))), expect("byYear", year, same), where + "year " + year);
	for (var price = -1; price < 4; price += 0.75)
		assertDeepEqual(sorted(idsOf(db.search("byPrice", price))), expect("byPrice", price, same), where + "price " + price);
	assertEqual(db.count(), Object.keys(model).length, where + "records");
}

test("compact builds every kind of index as inserting the records one by one does", function () {
	var rng = new Random(20261213);
	var db = newDatabase();
	declareIndexes(db);
	var model = {};
	var live = [];
	for (var i = 0; i < 1500; i++) {
		var value = rng.below(10) ? randomBook(rng) : new Chunk("data " + i);
		var id = db.insertRecord(value);
		model[id] = value;
		live.push(id);
	}
	// Free space, and records moved by updates: the file order is not the identifiers' order.
	for (var j = 0; j < 300; j++) {
		var k = rng.below(live.length);
		if (rng.below(2)) {
			db.deleteRecord(live[k]);
			delete model[live[k]];
			live.splice(k, 1);
		}
		else {
			var value = updatedBook(rng, model[live[k]]);
			db.updateRecord(live[k], value);
			model[live[k]] = value;
		}
	}
	var warnings = capturingTrace(function () { db.compact(); });
	assert(warnings.indexOf("not inserted (Error: BTree duplicate key!)") > 0, "duplicate labels refused");
	assert(db.verify().ok, "files agree after compaction");
	checkSearches(db, model, "compacted: ");
	var bulk = dump(db);
	assertEqual(refillOneByOne(db), warnings, "the same refusals, in the same words");
	assertEqual(bulk, dump(db), "the same keys and identifier lists");

	db.compact();
	db = reopen(db);
	assertEqual(dump(db), bulk, "after reopening");
	// The trees built in bulk go on with inserts, updates and deletes (splits and merges).
	for (var s = 0; s < 1500; s++) {
		var r = rng.next();
		if (r < 0.5 || live.length == 0) {
			var value = randomBook(rng);
			var id = db.insertRecord(value);
			model[id] = value;
			live.push(id);
		}
		else if (r < 0.7) {
			var k = rng.below(live.length);
			var value = updatedBook(rng, model[live[k]]);
			db.updateRecord(live[k], value);
			model[live[k]] = value;
		}
		else {
			var k = rng.below(live.length);
			db.deleteRecord(live[k]);
			delete model[live[k]];
			live.splice(k, 1);
		}
	}
	checkSearches(db, model, "changed after compaction: ");
	assert(db.verify().ok, "files agree after the changes");
	db = reopen(db);
	checkSearches(db, model, "reopened: ");
	db.close();
});

test("compact of databases without records, without keys, with one key", function () {
	[[], [new Chunk("only data")], [new Book("solo", 1950, 1, ["red"])]].forEach(function (records) {
		var db = newDatabase();
		declareIndexes(db);
		var model = {};
		records.forEach(function (r) { model[db.insertRecord(r)] = r; });
		db.compact();
		checkSearches(db, model, records.length + " records: ");
		var id = db.insertRecord(new Book("alpha", 1901, 2, ["blue"]));
		model[id] = db.getRecord(id);
		db = reopen(db);
		checkSearches(db, model, records.length + " records, reopened: ");
		db.close();
	});
});

test("insertRecords: each record as insertRecord would store it, the trailer written at its end", function () {
	var rng = new Random(7);
	var first = [], second = [];
	for (var i = 0; i < 700; i++)
		first.push(rng.below(10) ? randomBook(rng) : new Chunk("data " + i));
	for (var j = 0; j < 300; j++)
		second.push(randomBook(rng));
	var one = newDatabase(), many = newDatabase();
	declareIndexes(one);
	declareIndexes(many);
	var model = {};
	var traceOne = capturingTrace(function () {
		first.concat(second).forEach(function (r) { model[one.insertRecord(r)] = r; });
	});
	// Empty indexes are built in bulk; the second batch goes into indexes that have keys.
	var traceMany = capturingTrace(function () {
		assertDeepEqual(many.insertRecords(first), first.map(function (r, i) { return i + 1; }));
		assert(many.trailer, "the trailer is written at the end of the batch");
		assertDeepEqual(many.insertRecords(second), second.map(function (r, i) { return 701 + i; }));
	});
	assertEqual(traceMany, traceOne, "the same refusals");
	assertEqual(dump(many), dump(one));
	checkSearches(many, model, "batched: ");
	assertDeepEqual(many.insertRecords([]), []);
	many = reopen(many);
	checkSearches(many, model, "batched, reopened: ");
	one.close();
	many.close();
});

test("insertRecords refuses a batch with a record that cannot be stored, before anything changes", function () {
	var db = newDatabase();
	declareIndexes(db);
	db.insertRecord(new Book("kept", 1950, 1, []));
	db.flush();
	var before = bytesOf(FileSystem.readChunk(db.path + ".xdb"));
	var cyclic = {};
	cyclic.self = cyclic;
	[
		[[new Book("a", 1, 1), undefined], TypeError, /^insertRecords: a record cannot be undefined/],
		[[function () {}], TypeError, /^insertRecords: a record cannot be a function/],
		[[new Book("a", 1, 1), cyclic], Error, /^insertRecords: the record cannot be stored/],
		["not an array", TypeError, /^insertRecords: /]
	].forEach(function (c) {
		var e = assertThrows(function () { db.insertRecords(c[0]); }, c[2]);
		assert(e instanceof c[1], String(e));
	});
	assertEqual(db.nextID, 2, "no identifier used up");
	assert(db.trailer, "the trailer was not cut");
	assertDeepEqual(bytesOf(FileSystem.readChunk(db.path + ".xdb")), before);
	db.close();
});
