// Shared fixtures of the database suites: a record kind with key methods, registered in a
// grammar so that records read back from the file have their methods again.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/count_calls.js");

var Book = function (title, year, price, words) {
	this.title = title;
	this.year = year;
	this.price = price;
	if (words)
		this.words = words;
};
Book.prototype = {
	// Key methods: each reports the record's keys to the index (target.handle(key, id)).
	byTitle: function (theID, theTarget) { theTarget.handle(this.title, theID); },
	byYear: function (theID, theTarget) { theTarget.handle(this.year, theID); },
	byPrice: function (theID, theTarget) { theTarget.handle(this.price, theID); },
	byWord: function (theID, theTarget) {
		var words = this.words || [];
		for (var i = 0; i < words.length; i++)
			theTarget.handle(words[i], theID);
	}
};
var bookGrammar = new XML.Grammar("urn:test:books");
bookGrammar.add("book", Book.prototype);

// A new database at a fresh scratch path, with the book grammar.
function newDatabase(theFlags) {
	var db = new xdb.Database();
	db.setGrammars([bookGrammar], 0);
	var path = scratchPath("db");
	db.create(path, theFlags);
	return db;
}

function reopen(db) {
	var path = db.path;
	db.close();
	var again = new xdb.Database();
	again.setGrammars([bookGrammar], 0);
	again.open(path);
	return again;
}

// The identifiers of a result set, in list order.
function idsOf(theResult) {
	var ids = [];
	theResult.eachID(function (theID) { ids.push(theID); });
	return ids;
}

function sorted(theArray) {
	return theArray.slice().sort(function (a, b) { return a - b; });
}

// Captures what trace writes while fn runs.
function capturingTrace(fn) {
	var lines = [];
	var original = trace;
	trace = function (text) { lines.push(String(text)); };
	try {
		fn();
	}
	finally {
		trace = original;
	}
	return lines.join("");
}

// A small deterministic generator (xorshift32): a failing run is replayed from its seed.
function Random(theSeed) {
	var state = theSeed >>> 0 || 1;
	this.next = function () {
		state ^= state << 13; state >>>= 0;
		state ^= state >>> 17;
		state ^= state << 5; state >>>= 0;
		return state / 4294967296;
	};
	this.below = function (n) { return Math.floor(this.next() * n); };
	this.pick = function (a) { return a[this.below(a.length)]; };
}

// The answer of a model of the records (identifier -> value): the identifiers, in order, of the
// books that report a key passing theTest for theMethod.
function expectedIDs(model, theMethod, theTest) {
	var ids = [];
	Object.keys(model).forEach(function (id) {
		var record = model[id];
		if (!(record instanceof Book))
			return;
		var keys = [];
		record[theMethod](Number(id), { handle: function (key) { keys.push(key); } });
		if (keys.some(theTest))
			ids.push(Number(id));
	});
	return sorted(ids);
}
