// Nuv.Postings: identifiers grouped by word, drained in word order.

function drained(thePostings) {
	var aSeen = [];
	thePostings.drain(function (theWord, theIDs) {
		assert(theIDs instanceof Int32Array, theWord + ": identifiers as an Int32Array");
		aSeen.push([theWord, Array.from(theIDs)]);
	});
	return aSeen;
}

test("words come out in sort order with their identifiers in the order given", function () {
	var aPostings = new Nuv.Postings();
	var cases = [["zeta alpha", 1], ["", 2], ["alpha  beta ", 3], ["\u00e9t\u00e9 Zeta alpha", 4], ["\ud83d\ude00 ab", 5]];
	var aGiven = cases.map(function (aCase) { return aPostings.add(aCase[0], aCase[1]); });
	assertDeepEqual(aGiven, [2, 0, 2, 3, 2], "words given per call");
	assertEqual(aPostings.length, 9, "pairs held");
	var aWords = ["zeta", "alpha", "beta", "\u00e9t\u00e9", "Zeta", "\ud83d\ude00", "ab"];
	assertDeepEqual(drained(aPostings).map(function (anEntry) { return anEntry[0]; }), aWords.sort(),
		"the order of Array.prototype.sort");
	assertEqual(aPostings.length, 0, "empty after the drain");
	assertDeepEqual(drained(aPostings), [], "a second drain finds nothing");
});

test("identifiers of a word keep their order, repeats included", function () {
	var aPostings = new Nuv.Postings();
	[9, 2, 70000, -1, 2].forEach(function (anID) { aPostings.add("w", anID); });
	assertDeepEqual(drained(aPostings), [["w", [9, 2, 70000, -1, 2]]]);
});

test("words added during a drain wait for the next one; a throwing visitor ends the drain", function () {
	var aPostings = new Nuv.Postings();
	aPostings.add("a b c", 1);
	var aVisited = [];
	assertThrows(function () {
		aPostings.drain(function (theWord) {
			aVisited.push(theWord);
			aPostings.add("later", 2);
			if (theWord == "b")
				throw new Error("stop");
		});
	}, /stop/);
	assertDeepEqual(aVisited, ["a", "b"], "visited up to the exception");
	assertDeepEqual(drained(aPostings), [["later", [2, 2]]], "what was added meanwhile");
});

test("a drain without a function is refused and keeps the words", function () {
	var aPostings = new Nuv.Postings();
	aPostings.add("kept", 1);
	assertThrows(function () { aPostings.drain(); }, /expects a function/);
	assertEqual(aPostings.length, 1);
	assertThrows(function () { Nuv.Postings.prototype.add.call({}, "x", 1); }, /not a postings object/);
});
