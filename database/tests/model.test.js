// Long random sequences of inserts, updates, deletes, searches, compactions and reopenings against
// a model of the records and their keys. Every search is compared with the model's answer.
// NUV_SOAK_OPS sets the number of operations per run; the seed is printed for replay
// (NUV_MODEL_SEED).
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");

var kTitles = ["alpha", "Beta", "gamma", "DELTA", "epsilon", "Zeta", "eta", "theta", "Été", "ìota"];
var kWords = ["red", "green", "blue", "cyan", "magenta", "yellow", "black"];

function randomBook(rng) {
	var words = [];  // may repeat a word, in either case
	for (var n = rng.below(4); n > 0; n--) {
		var word = rng.pick(kWords);
		words.push(rng.below(4) ? word : word.toUpperCase());
	}
	return new Book(rng.pick(kTitles) + (rng.below(3) ? "" : " " + rng.below(5)),
		1900 + rng.below(40), rng.below(20) / 4 - 1, words);
}

function runModel(theSeed, theOperations) {
	var rng = new Random(theSeed);
	var db = newDatabase();
	db.createIndex("byTitle", xdb.defaultIndex, { defaultSize: 256 });
	db.createIndex("byYear", xdb.integerIndex, { defaultSize: 256 });
	db.createIndex("byPrice", xdb.numberIndex);
	db.createIndex("byWord", xdb.defaultIndex, { pageEntries: 2, overflowEntries: 4, defaultSize: 256 });
	var model = {};
	var live = [];
	for (var step = 0; step < theOperations; step++) {
		var where = "seed " + theSeed + " step " + step + ": ";
		var r = rng.next();
		if (r < 0.4 || live.length == 0) {
			var value = rng.below(8) ? randomBook(rng) : new Chunk("data " + step);
			var id = db.insertRecord(value);
			model[id] = value;
			live.push(id);
		}
		else if (r < 0.55) {
			var id = rng.pick(live);
			var value = rng.below(8) ? randomBook(rng) : new Chunk("data " + step);
			db.updateRecord(id, value);
			model[id] = value;
		}
		else if (r < 0.68) {
			var at = rng.below(live.length);
			db.deleteRecord(live[at]);
			delete model[live[at]];
			live.splice(at, 1);
		}
		else if (r < 0.95) {
			var kind = rng.below(5);
			var actual, expected, text;
			if (kind == 0) {
				var title = rng.pick(kTitles);
				text = "title " + title;
				actual = db.search("byTitle", title.toUpperCase());
				expected = expectedIDs(model, "byTitle", function (k) { return k.toLowerCase() == title.toLowerCase(); });
			}
			else if (kind == 1) {
				var year = 1900 + rng.below(40);
				text = "year " + year;
				actual = db.search("byYear", year);
				expected = expectedIDs(model, "byYear", function (k) { return k == year; });
			}
			else if (kind == 2) {
				var word = rng.pick(kWords);
				text = "word " + word;
				actual = db.search("byWord", word);
				expected = expectedIDs(model, "byWord", function (k) { return k.toLowerCase() == word; });
			}
			else if (kind == 3) {
				var prefix = rng.pick(kTitles).substring(0, 1 + rng.below(2)).toLowerCase();
				text = "prefix " + prefix;
				actual = db.partialSearch("byTitle", prefix);
				expected = expectedIDs(model, "byTitle", function (k) { return k.toLowerCase().indexOf(prefix) == 0; });
			}
			else {
				var low = rng.below(20) / 4 - 1;
				text = "price >= " + low + " and word red";
				actual = db.search("byPrice", function (k) { return k >= low; }).and(db.search("byWord", "red"));
				var red = expectedIDs(model, "byWord", function (k) { return k.toLowerCase() == "red"; });
				expected = expectedIDs(model, "byPrice", function (k) { return k >= low; }).filter(function (id) {
					return red.indexOf(id) >= 0;
				});
			}
			assertDeepEqual(idsOf(actual), expected, where + text);
		}
		else if (r < 0.97) {
			db.compact();
		}
		else {
			db = reopen(db);
		}
		if (step % 97 == 0) {
			assertEqual(db.count(), live.length, where + "count");
			var id = live.length ? rng.pick(live) : 0;
			if (id) {
				var stored = db.getRecord(id);
				if (model[id] instanceof Chunk)
					assertEqual(stored.toString(), model[id].toString(), where + "data record " + id);
				else
					assertDeepEqual(stored, model[id], where + "record " + id);
			}
		}
	}
	db.close();
}

test("random operations agree with the model", function () {
	var seed = Number(Nuv.getenv("NUV_MODEL_SEED")) || (Date.now() % 1000000);
	var operations = Number(Nuv.getenv("NUV_SOAK_OPS")) || 1500;
	trace("model seed " + seed + ", " + operations + " operations\n");
	runModel(seed, operations);
});
