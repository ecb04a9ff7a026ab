// The XML form of records byte for byte, and reading it back: records are read through a reader
// of the subset the serializer writes and, for anything outside it, through expat. Both must give
// the same values and the same errors.

function Book(theTitle) { this.title = theTitle; }
Book.prototype = { kind: function () { return "book"; } };
function Shelf() {}
var grammar = new XML.Grammar("urn:test:records").add("book", Book.prototype).add("shelf", Shelf.prototype);

function book(theTitle, theExtra) {
	var aBook = new Book(theTitle);
	for (var aName in theExtra) aBook[aName] = theExtra[aName];
	return aBook;
}

// Written text of every value kind. The bytes are those the database has always stored:
// changing any of them makes existing files read differently.
test("records are written byte for byte as before", function () {
	var cases = [
		[{}, '<object></object>'],
		[{ s: "", n: 0, z: -0, t: true, f: false, u: undefined, x: null },
			'<object><string name="s"></string><number name="n">0</number><number name="z">-0</number>' +
			'<boolean name="t">true</boolean><boolean name="f">false</boolean><undefined name="u"/>' +
			'<null name="x"/></object>'],
		[{ big: 1e21, small: 1e-7, round: 100000, third: 1 / 3, neg: -2.5, nan: NaN, inf: -Infinity },
			'<object><number name="big">1e+21</number><number name="small">1e-07</number>' +
			'<number name="round">1e+05</number><number name="third">0.3333333333333333</number>' +
			'<number name="neg">-2.5</number><number name="nan">NaN</number>' +
			'<number name="inf">-Infinity</number></object>'],
		[{ text: "a<b>&\"c\"\r\n\t'" },
			'<object><string name="text">a&lt;b&gt;&amp;"c"&#xD;\n\t\'</string></object>'],
		[{ "na<m>e\"\t\n": "v" },
			'<object><string name="na&lt;m&gt;e&quot;&#x9;&#xA;">v</string></object>'],
		[{ text: "é 中文 😀" }, '<object><string name="text">é 中文 😀</string></object>'],
		[{ ctl: "a\u0001b\\c", "\u0000": 1 },
			'<object><string name="ctl" escaped="1">a\\u0001b\\\\c</string>' +
			'<number name="\\u0000" escaped="1">0</number></object>'.replace(">0<", ">1<")],
		[{ d: new Date(86400000) }, '<object><date name="d">86400000</date></object>'],
		// A toJSON method says nothing to the XML form, which writes the object's own properties.
		[{ o: { a: 1, toJSON: function () { return { b: 2 }; } } },
			'<object><object name="o"><number name="a">1</number></object></object>'],
		[{ a: [1, , "x", []], e: [] },
			'<object><array name="a" length="4"><number>1</number><string index="2">x</string>' +
			'<array length="0"></array></array><array name="e" length="0"></array></object>'],
		[{ o: { p: { q: {} } } },
			'<object><object name="o"><object name="p"><object name="q"></object></object></object></object>'],
		[book("Dune", { year: 1965 }),
			'<n1:book xmlns:n1="urn:test:records"><string name="title">Dune</string>' +
			'<number name="year">1965</number></n1:book>'],
		[{ shelf: Object.assign(new Shelf(), { first: book("A") }) },
			'<object xmlns:n1="urn:test:records"><n1:shelf name="shelf"><n1:book name="first">' +
			'<string name="title">A</string></n1:book></n1:shelf></object>'],
		["top", '<string>top</string>']
	];
	cases.forEach(function (c, i) {
		assertEqual(XML.serialize(c[0]), c[1], "case " + i);
		var anAtom = new xdb.XmlAtom(c[0], 7);
		assertEqual(anAtom.getSize(), 12 + new Chunk(c[1]).length, "case " + i + ": the record atom holds those bytes");
	});
});

// Each text is read to the value given, with its prototype; property order counts.
test("records read back the same values, with and without the subset reader", function () {
	var proto = {};
	Object.defineProperty(proto, "__proto__", { value: 5, writable: true, enumerable: true, configurable: true });
	var cases = [
		// The subset the serializer writes.
		['<object><string name="s"></string><number name="z">-0</number><number name="e">1e+21</number>' +
			'<number name="f"> 1.5 </number><boolean name="b"> false </boolean><null name="n"/></object>',
			{ s: "", z: -0, e: 1e21, f: 1.5, b: false, n: null }],
		['<object><string name="a&lt;&amp;&gt;&quot;&apos;&#xD;&#x9;&#xA;&#65;">x&#xD;&#13;y\n\tz]]&gt;</string></object>',
			{ "a<&>\"'\r\t\nA": "x\r\ry\n\tz]]>" }],
		['<object><string name="text">é 中文 😀</string></object>', { text: "é 中文 😀" }],
		['<object>\n  <array name="a" length="2">\n    <number>1</number>\n    <array length="0"/>\n  </array>\n' +
			'  <object name="o"><object name="p"/></object>\n</object>\n \n',
			{ a: [1, []], o: { p: {} } }],
		['<object><number name="1">1</number><number name="a">2</number><number name="0">3</number></object>',
			{ 0: 3, 1: 1, a: 2 }],
		['<object><number name="k">1</number><number name="j">2</number><number name="k">3</number></object>',
			{ k: 3, j: 2 }],
		['<object><number name="__proto__">5</number></object>', proto],
		['<string>top</string>', "top"],
		['<number>-4</number>', -4],
		// Outside the subset: read by expat.
		['<?xml version="1.0"?><object><string name="s"><![CDATA[<a>]]></string></object>', { s: "<a>" }],
		['<object><string name=\'s\'>single</string><!-- c --></object>', { s: "single" }],
		['<object><string name="a\tb\nc">tab and line feed become spaces</string></object>',
			{ "a b c": "tab and line feed become spaces" }],
		['<object><string name="r">a\r\nb\rc</string></object>', { r: "a\nb\nc" }],
		['<object xmlns="urn:test:other"><null name="s"/></object>', { s: {} }],
		['<array length="3"><number>1</number><number index="2">3</number></array>', [1, , 3]],
		['<object><undefined name="u"/><date name="d">0</date><number name="n">NaN</number></object>',
			{ u: undefined, d: new Date(0), n: NaN }],
		['<object><unknown name="x"/></object>', { x: {} }]
	];
	cases.forEach(function (c, i) {
		var aValue = XML.parse(c[0], [grammar]);
		assertDeepEqual(aValue, c[1], "case " + i + ": " + c[0]);
		if (typeof c[1] == "object") {
			assertDeepEqual(Object.keys(aValue), Object.keys(c[1]), "case " + i + ": property order");
			assertEqual(Object.getPrototypeOf(aValue), Object.getPrototypeOf(c[1]), "case " + i + ": prototype");
		}
		if (Object.is(c[1], -0) || (c[1] && Object.is(c[1].z, -0)))
			assert(Object.is(aValue.z, -0), "case " + i + ": -0");
	});
	var aBook = XML.parse('<n1:book xmlns:n1="urn:test:records"><string name="title">Dune</string></n1:book>', [grammar]);
	assertEqual(Object.getPrototypeOf(aBook), Book.prototype);
	assertEqual(aBook.kind(), "book");
	assert(Object.getOwnPropertyDescriptor(aBook, "title").writable, "a plain own property");
	var aShelf = XML.parse('<n2:shelf xmlns:n2="urn:test:records"><n2:book name="b"><string name="title">A</string>' +
		'</n2:book></n2:shelf>', [grammar]);
	assertEqual(Object.getPrototypeOf(aShelf), Shelf.prototype);
	assertEqual(aShelf.b.kind(), "book", "a nested grammar element");
	var anUnknown = XML.parse('<n1:thing xmlns:n1="urn:test:unknown"><number name="n">1</number></n1:thing>', [grammar]);
	assertEqual(Object.getPrototypeOf(anUnknown), Object.prototype, "an element no grammar knows is a plain object");
	assertThrows(function () {
		XML.parse('<n1:thing xmlns:n1="urn:test:unknown"/>', [grammar], XML.grammarsOnly);
	}, /unknown element/);
});

// Texts close to the subset that are not well-formed: each fails as expat reports it.
test("damaged records raise the parser's error whichever reader meets them first", function () {
	var cases = [
		['<object><string name="a">x</strin></object>', /mismatched tag/],
		['<object><string name="a">x</string>', /no element found/],
		['<object></object>x', /junk after document element/],
		['<object></object><object/>', /junk after document element/],
		[' <object/>', null],
		['<object><string name="a" name="b">x</string></object>', /duplicate attribute/],
		['<object><string name="a>x</string></object>', /./],
		['<object><string name=a>x</string></object>', /not well-formed/],
		['<object><string name="a"x="1">x</string></object>', /not well-formed/],
		['<string>a]]>b</string>', /not well-formed/],
		['<string>&#0;</string>', /reference to invalid character number/],
		['<string>&#xFFFE;</string>', /reference to invalid character number/],
		['<string>&#X41;</string>', /not well-formed|syntax error/],
		['<string>&nope;</string>', /undefined entity/],
		['<string>a & b</string>', /not well-formed/],
		['<string>\u0001</string>', /not well-formed|invalid token/],
		['<n1:book><string name="title">x</string></n1:book>', /unbound prefix/],
		['<n1:book xmlns:n1=""/>', /./],
		['<object><string name="a">x<null/></string></object>', /element <null> inside <string>/],
		['<object>text</object>', /text inside <object>/],
		['<object><number name="n">1e400</number></object>', /bad number "1e400"/],
		['<array length="3"><number>1</number></array>', null]
	];
	cases.forEach(function (c) {
		if (c[1] === null) {
			XML.parse(c[0], [grammar]);  // well-formed: read by expat
			return;
		}
		assertThrows(function () { XML.parse(c[0], [grammar]); }, c[1], JSON.stringify(c[0]));
	});
	// Bytes that are not well-formed UTF-8, read from a record atom's bytes as the database does.
	[[0xC3], [0xC0, 0x80], [0xED, 0xA0, 0x80], [0xEF, 0xBF, 0xBE], [0xF4, 0x90, 0x80, 0x80], [0x80]].forEach(function (bad) {
		var aBytes = new Uint8Array([].concat(Array.from("<string>a", function (ch) { return ch.charCodeAt(0); }), bad,
			Array.from("</string>", function (ch) { return ch.charCodeAt(0); })));
		assertThrows(function () { XML.parse(aBytes, [grammar]); }, /XML parse error/, "bytes " + bad);
	});
});

// Plain data is written from its JSON text; anything else by reading the value property by
// property. A record that holds one undefined value is written the second way throughout, so
// the two can be compared on the same values.
test("plain data is written the same from its JSON text as property by property", function () {
	var seed = 99;
	function random() {
		seed = (seed * 1103515245 + 12345) % 2147483648;
		return seed / 2147483648;
	}
	var kUnits = [0x41, 0x7A, 0x20, 0x26, 0x3C, 0x3E, 0x22, 0x27, 0x5C, 0x0D, 0x0A, 0x09, 0x01, 0x1F, 0x7F,
		0xE9, 0x4E2D, 0xD800, 0xDC00, 0xFFFE, 0xFFFF, 0xFFFD, 0x2028];
	function randomText() {
		var aText = "";
		for (var n = Math.floor(random() * 6); n > 0; n--) {
			if (random() < 0.1) aText += "\ud83d\ude00";
			else aText += String.fromCharCode(kUnits[Math.floor(random() * kUnits.length)]);
		}
		return aText;
	}
	function randomNumber() {
		var aKind = Math.floor(random() * 5);
		if (aKind == 0) return Math.floor(random() * 2000000) - 1000000;
		if (aKind == 1) return (random() - 0.5) * Math.pow(10, Math.floor(random() * 40) - 20);
		if (aKind == 2) return Math.pow(10, Math.floor(random() * 50) - 25);
		if (aKind == 3) return random();
		return Math.floor(random() * 10) * 100000;
	}
	function randomValue(theDepth) {
		var aKind = Math.floor(random() * (theDepth > 3 ? 4 : 6));
		if (aKind == 0) return randomText();
		if (aKind == 1) return randomNumber();
		if (aKind == 2) return random() < 0.5;
		if (aKind == 3) return null;
		var aValue = aKind == 4 ? [] : {};
		for (var n = Math.floor(random() * 4); n > 0; n--) {
			if (aKind == 4) aValue.push(randomValue(theDepth + 1));
			else aValue[randomText()] = randomValue(theDepth + 1);
		}
		return aValue;
	}
	for (var i = 0; i < 400; i++) {
		var aValue = randomValue(0);
		var aPlain = XML.serialize({ v: aValue });
		var aGeneral = XML.serialize({ v: aValue, u: undefined });
		assertEqual(aPlain, aGeneral.replace('<undefined name="u"/>', ""), "value " + i + ": " + JSON.stringify(aValue));
		assertDeepEqual(XML.parse(aPlain).v, aValue, "value " + i + " reads back");
	}
});

// Values whose JSON text would not say what the XML form says: each is written by reading it,
// as before. The expected text is the XML form of the value as such.
test("values JSON would change are written as they are", function () {
	var aCalls = 0;
	var aGetter = {};
	Object.defineProperty(aGetter, "g", { get: function () { aCalls++; return "got"; }, enumerable: true });
	var aHoleAndName = [1, , 3];
	aHoleAndName.x = 2;
	var aFunctions = [function () {}, 1];
	var cases = [
		[{ j: { toJSON: function () { return 1; }, a: 2 } },
			'<object><object name="j"><number name="a">2</number></object></object>'],
		[{ s: new String("ab") }, '<object><object name="s"><string name="0">a</string><string name="1">b</string></object></object>'],
		[{ a: aHoleAndName },
			'<object><array name="a" length="3"><number>1</number><number index="2">3</number>' +
			'<number name="x">2</number></array></object>'],
		[{ a: aFunctions }, '<object><array name="a" length="2"><number index="1">1</number></array></object>'],
		[{ z: [-0], n: [NaN] }, '<object><array name="z" length="1"><number>-0</number></array>' +
			'<array name="n" length="1"><number>NaN</number></array></object>'],
		[{ d: [new Date(5)] }, '<object><array name="d" length="1"><date>5</date></array></object>'],
		[Object.assign(Object.create(null), { n: 1 }), '<object><number name="n">1</number></object>'],
		[{ f: function () {}, n: 1 }, '<object><number name="n">1</number></object>'],
		[aGetter, '<object><string name="g">got</string></object>'],
		[{ a: new Array(100000).fill(0).slice(0, 3) }, '<object><array name="a" length="3"><number>0</number>' +
			'<number>0</number><number>0</number></array></object>']
	];
	cases.forEach(function (c, i) { assertEqual(XML.serialize(c[0]), c[1], "case " + i); });
	assert(aCalls >= 1, "the getter ran");
	var aLong = XML.serialize({ a: new Array(100000).fill(7) });
	assertEqual(aLong.indexOf('<object><array name="a" length="1e+05"><number>7</number>'), 0,
		"a length of 100000 as the number form writes it");
	var aCycle = {};
	aCycle.self = aCycle;
	assertThrows(function () { XML.serialize(aCycle); }, /XML: the value contains a cycle/);
	assertThrows(function () { XML.serialize({ b: 1n }); }, /symbol or big integer/);
	var aDeep = {};
	for (var i = 0, o = aDeep; i < 1000; i++) o = o.c = {};
	assertThrows(function () { XML.serialize(aDeep); }, /nesting deeper than 1000/);
	var aThrowing = {};
	Object.defineProperty(aThrowing, "t", { get: function () { throw new RangeError("no t"); }, enumerable: true });
	assertThrows(function () { XML.serialize(aThrowing); }, /no t/);
});
