// Nuv.roffText, Nuv.roffEscapes and Nuv.words against the regular-expression passes they replace.

// The model: what scripts computed before the scans were native.
function modelRoffText(theText) {
	return modelRoffEscapes(("\n" + theText).replace(/\n[.'][^\S\n]*\\"[^\n]*/g, "\n")
		.replace(/\n[.'][^\S\n]*[A-Za-z]{1,3}\b/g, "\n").substring(1));
}
function modelRoffEscapes(theText) {
	return theText.replace(/\\f(\[[^\]\n]*\]|\(..|.)/g, "").replace(/\\\(em|\\\(en/g, "-")
		.replace(/\\-/g, "-").replace(/\\&|\\\//g, "").replace(/\\(.)/g, "$1");
}
function modelWords(theText, theShortest, theLongest) {
	if (/[^\x00-\xFF\u2000-\u206F]/.test(theText))
		return undefined;
	var aSeen = new Set();
	return theText.toLowerCase().normalize("NFD").replace(/\p{M}+/gu, "").split(/[^\p{L}\p{N}]+/u)
		.filter(function (aWord) {
			if (aWord.length < theShortest || aWord.length > theLongest || aSeen.has(aWord))
				return false;
			aSeen.add(aWord);
			return true;
		}).join(" ");
}

// A seeded generator (the same texts on every run) of texts made of the units that matter to
// the passes: marks, escapes, brackets, line ends of every kind, blanks, letters, digits.
function randomTexts(theCount, theLength) {
	var aUnits = ["\\", "\\", "f", "f", "(", "[", "]", ".", "'", "\"", "\n", "\n", "\r", "\u2028",
		" ", "\t", "\u00a0", "e", "m", "n", "T", "H", "B", "x", "1", "_", "-", "&", "/", "\u00e9", "S",
		"\u00c9", "\u00df", "\u00b2", "\u00d7", "\u201c"];
	var aSeed = 12345;
	function next() {
		aSeed = (aSeed * 1103515245 + 12345) % 2147483648;
		return aSeed;
	}
	var aTexts = [];
	for (var i = 0; i < theCount; i++) {
		var aText = "";
		var aLength = next() % theLength;
		for (var j = 0; j < aLength; j++)
			aText += aUnits[next() % aUnits.length];
		aTexts.push(aText);
	}
	return aTexts;
}

test("roffText gives what the passes give, on chosen cases", function () {
	var cases = [
		["comment line", ".\\\" hidden\nvisible"],
		["comment after blanks and a carriage return", ". \t\r\\\" hidden\nkept"],
		["comment with the other mark", "'\\\" hidden\n'\\\"\nx"],
		["comment at the very end", "a\n.\\\""],
		["request names of one to three letters", ".TH X 1\n.B bold\n.SH NAME\n.IR a b\n'br\n"],
		["names too long or followed by word characters", ".TPx a\n.B1 b\n.B_ c\n.ABCD d\n"],
		["a mark without a name", ".\n. \n.1\n"],
		["font escapes", "\\fBbold\\fR \\f[CW]code\\f[] \\f(CWx \\fPy"],
		["font escapes cut by a line end", "\\f[ab\ncd] \\f(a\nb \\f\nz \\f"],
		["an unclosed bracket", "\\f[abc"],
		["dashes and zero-width escapes", "a\\(emb\\(enc\\-d\\&e\\/f\\(xy"],
		["escaped backslashes", "\\\\fB \\\\\\\\ \\e \\\n \\"],
		["line separators are line ends to the escapes", "\\f\u2028x \\\u2029y \\f(\u2028ab"],
		["text beyond ASCII passes through", "\\fB\u00e9t\u00e9\\fR \ud83d\ude00 \\\u00e9"],
		["nothing", ""]
	];
	cases.forEach(function (aCase) {
		assertEqual(Nuv.roffText(aCase[1]), modelRoffText(aCase[1]), aCase[0]);
		assertEqual(Nuv.roffEscapes(aCase[1]), modelRoffEscapes(aCase[1]), aCase[0] + ", escapes only");
	});
});

test("roffText and roffEscapes give what the passes give, on generated texts", function () {
	randomTexts(3000, 60).forEach(function (aText) {
		assertEqual(Nuv.roffText(aText), modelRoffText(aText), JSON.stringify(aText));
		assertEqual(Nuv.roffEscapes(aText), modelRoffEscapes(aText), "escapes of " + JSON.stringify(aText));
	});
});

test("words: distinct, folded, within the lengths, in order of appearance", function () {
	var cases = [
		["mixed case and punctuation", "Hello, hello WORLD! world-wide", 2, 32],
		["lengths", "a bb ccc dddd eeeee", 3, 4],
		["digits and underscores", "x1 2y a_b 007 __", 2, 32],
		["a word at the longest", "abcdefgh abcdefghi", 2, 8],
		["accents, and lengths counted after folding", "\u00c9t\u00c9 ETE \u00e6ther \u00df\u00df caf\u00e9", 3, 3],
		["punctuation beyond ASCII", "\u201cquoted\u201d \u2014 dash\u2026and\u00a0more \u00a9 \u00d7 \u00f7", 2, 32],
		["only separators", " \n\t.,;", 2, 32],
		["nothing", "", 2, 32]
	];
	cases.forEach(function (aCase) {
		assertEqual(Nuv.words(aCase[1], aCase[2], aCase[3]), modelWords(aCase[1], aCase[2], aCase[3]), aCase[0]);
	});
	randomTexts(2000, 80).forEach(function (aText) {
		assertEqual(Nuv.words(aText, 2, 3), modelWords(aText, 2, 3), JSON.stringify(aText));
	});
});

test("words folds every unit of Latin-1 and the general punctuation as the engine does", function () {
	for (var c = 0; c <= 0x206F; c = c == 0xFF ? 0x2000 : c + 1) {
		var aUnit = String.fromCharCode(c);
		// Alone, between letters, and doubled between letters: separator, part of a word or dropped.
		[aUnit + aUnit, "ab" + aUnit + "cd", "x" + aUnit + aUnit + "y"].forEach(function (aText) {
			assertEqual(Nuv.words(aText, 1, 32), modelWords(aText, 1, 32), "U+" + c.toString(16) + " in " + JSON.stringify(aText));
		});
	}
});

test("roffWords gives the words of what roffText gives", function () {
	randomTexts(2000, 80).concat(["\\fBName\\fR \\- the \\(emtool\\(em\n.SH NAME\nx", ".\\\" comment\nword", "\u0416 \\fB"]).forEach(function (aText) {
		assertEqual(Nuv.roffWords(aText, 2, 3), Nuv.words(Nuv.roffText(aText), 2, 3), JSON.stringify(aText));
	});
});

test("words leaves other text to its caller", function () {
	["\u0100", "plain then \u0130", "\u2070", "\u0301", "emoji \ud83d\ude00", "\u0416\u0443\u043a"].forEach(function (aText) {
		assertEqual(Nuv.words(aText, 2, 32), undefined, JSON.stringify(aText));
	});
});
