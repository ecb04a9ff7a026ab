// XML.serialize and XML.parse of plain data: round trips, arrays, text and property names.

function roundTrip(value) {
	return XML.parse(XML.serialize(value));
}

test("scalars round-trip with their type", function () {
	var cases = [
		"", "text", 0, -0, 1, -1, 2147483647, 2147483648, -2147483649, 0.1, -1.5e-300, 1e21,
		Number.MAX_VALUE, Number.MIN_VALUE, NaN, Infinity, -Infinity, true, false, null, undefined
	];
	cases.forEach(function (value) {
		assertEqual(roundTrip(value), value, "value " + String(value));
	});
});

test("a record keeps its types, nesting and property order", function () {
	var record = {
		title: "Dune", year: 1965, rating: 4.5, lent: false, borrower: null, due: undefined,
		added: new Date(Date.UTC(2021, 4, 17, 8, 30, 15, 250)),
		authors: [{ first: "Frank", last: "Herbert" }], tags: ["sf", "classic"],
		copies: { shelf: { row: 3, col: -2 }, count: 2 },
		10: "integer keys come first", z: [[], {}, [[1]]]
	};
	var back = roundTrip(record);
	assertDeepEqual(back, record);
	assert(back.added instanceof Date, "dates are Dates again");
	assert(Array.isArray(back.tags) && Array.isArray(back.z[0]), "arrays are arrays again");
	assertEqual(Object.keys(back).join(), Object.keys(record).join());
});

test("dates, including invalid ones", function () {
	var invalid = roundTrip(new Date(NaN));
	assert(invalid instanceof Date && isNaN(invalid.getTime()), "invalid date");
	assertEqual(roundTrip(new Date(-1)).getTime(), -1);
	assertEqual(roundTrip(new Date(8.64e15)).getTime(), 8.64e15);
});

test("functions are not stored; undefined values are", function () {
	var back = roundTrip({ a: 1, method: function () {}, arrow: () => 2, u: undefined });
	assertEqual(Object.keys(back).join(), "a,u");
	assert("u" in back && back.u === undefined, "undefined value kept");
	assertThrows(function () { XML.serialize(function () {}); }, /function/);
});

test("arrays keep holes, trailing holes, skipped functions and named properties", function () {
	var array = [1, , 3];
	array[6] = "after a gap";
	array.length = 9;
	array.label = "named";
	array[7] = function () {};
	var back = roundTrip(array);
	assertEqual(back.length, 9);
	assertEqual(Object.keys(back).join(), "0,2,6,label");
	assertEqual(back[6], "after a gap");
	assertEqual(back.label, "named");
	assert(!(1 in back) && !(7 in back), "holes stay holes");
	var sparse = [];
	sparse[4000000000] = "far";
	back = roundTrip(sparse);
	assertEqual(back.length, 4000000001);
	assertEqual(back[4000000000], "far");
});

test("objects that are not plain data are written as their own enumerable properties", function () {
	function Point(x, y) { this.x = x; this.y = y; }
	Point.prototype.norm = function () { return Math.hypot(this.x, this.y); };
	var hidden = { shown: 1 };
	Object.defineProperty(hidden, "secret", { value: 2, enumerable: false });
	hidden[Symbol("s")] = 3;
	var back = roundTrip({ p: new Point(3, 4), hidden: hidden, bare: Object.create(null) });
	assertEqual(Object.getPrototypeOf(back.p), Object.prototype, "unregistered prototype");
	assertDeepEqual(back.p, { x: 3, y: 4 });
	assertDeepEqual(back.hidden, { shown: 1 });
	assertDeepEqual(back.bare, {});
	var getter = { get computed() { return "read once"; } };
	assertDeepEqual(roundTrip(getter), { computed: "read once" });
});

test("text is escaped and non-ASCII text is kept as UTF-8", function () {
	var cases = [
		"<tag> & \"quotes\" 'single' ]]> &amp;",
		"line\nfeed\r\nreturn\rtab\t  spaces  ",
		"é ü ß 中文 עברית 😀 \u2028\u2029",
		"\u0000\u0001\u001f\u007f\u0085",
		"lone \ud800 high, lone \udc00 low, reversed \udc00\ud800, end \ud83d",
		"\ufffe\uffff and \ufffd",
		"back\\slash \\u0041 \\\\ \\"
	];
	cases.forEach(function (text) {
		var xml = XML.serialize({ value: text });
		assertEqual(roundTrip(text), text, JSON.stringify(text));
		assertEqual(XML.parse(xml).value, text, JSON.stringify(text) + " as a property");
	});
	var utf8 = XML.serialize("é😀");
	assert(utf8.indexOf("é😀") >= 0, "written as characters, not references: " + utf8);
	var bytes = new Chunk(utf8);
	assertEqual(bytes.length, utf8.length + 1 + 2, "UTF-8 byte count of é and 😀");
});

test("any property name round-trips", function () {
	var names = [
		"", " ", "1abc", "a b", "<x>", "a:b", "xmlns", "xmlns:p", "name", "index", "escaped",
		"constructor", "toString", "hasOwnProperty", "valueOf", "é", "tab\there", "\u0001",
		"\u0000", "a\u0000b",
		"\ud800", "back\\slash", "-1", "01", "4294967295", "1.5"
	];
	var record = {};
	names.forEach(function (name, i) { record[name] = i; });
	var back = roundTrip(record);
	assertDeepEqual(back, record);
	assertEqual(Object.getPrototypeOf(back), Object.prototype);
	assertEqual(typeof back.toString, "number", "own property shadows the inherited method");
});

test("a string under a name that needs escapes keeps its text, backslashes included", function () {
	var values = ["\\", "\\u0041", "a\\b", "\\\\", "\u0001", "plain", "\ud800\\"];
	["\u0001", "\u0000", "\ud800", "x\udfff"].forEach(function (name) {
		values.forEach(function (value) {
			var record = {};
			record[name] = value;
			assertDeepEqual(roundTrip(record), record, JSON.stringify(name) + ": " + JSON.stringify(value));
			assertDeepEqual(roundTrip([record]), [record], "inside an array");
		});
	});
});

test("__proto__ as a property name never changes the prototype", function () {
	var record = JSON.parse('{"__proto__": {"polluted": true}, "a": 1}');
	var back = roundTrip(record);
	assertEqual(Object.getPrototypeOf(back), Object.prototype);
	assert(Object.prototype.hasOwnProperty.call(back, "__proto__"), "own property");
	assertDeepEqual(back.__proto__, { polluted: true });
	assertEqual(({}).polluted, undefined, "Object.prototype untouched");
	var handWritten = XML.parse('<object><array name="__proto__" length="0"></array></object>');
	assertEqual(Object.getPrototypeOf(handWritten), Object.prototype);
	assert(Array.isArray(Object.getOwnPropertyDescriptor(handWritten, "__proto__").value));
});

test("an object reached twice is written twice; XML.parse reads bytes too", function () {
	var shared = { n: 1 };
	var back = roundTrip({ a: shared, b: shared, list: [shared, shared] });
	assertDeepEqual(back.a, shared);
	assert(back.a !== back.b, "two copies");
	var xml = XML.serialize({ text: "é" });
	var fromBytes = XML.parse(new Chunk(xml).toArrayBuffer());
	assertEqual(fromBytes.text, "é");
	assertEqual(XML.parse(new Uint8Array(new Chunk(xml).toArrayBuffer())).text, "é");
});

test("hand-written XML: whitespace between elements, declarations, comments, CDATA", function () {
	var xml = '<?xml version="1.0" encoding="UTF-8"?>\n<!-- a record -->\n' +
		'<object>\n  <number name="n"> 42 </number>\n  <boolean name="b">\n true </boolean>\n' +
		'  <string name="s"><![CDATA[<raw> & ]]>text</string>\n' +
		'  <array name="a" length="2">\n    <number>1</number>\n    <number>2</number>\n  </array>\n' +
		'  <object name="other" unknownAttribute="ignored"/>\n</object>\n';
	assertDeepEqual(XML.parse(xml), { n: 42, b: true, s: "<raw> & text", a: [1, 2], other: {} });
	var latin1 = Array.from('<?xml version="1.0" encoding="ISO-8859-1"?><string>caf\u00e9</string>',
		function (c) { return c.charCodeAt(0); });
	latin1 = new Uint8Array(latin1);
	assertEqual(XML.parse(latin1), "café", "declared encodings are honoured");
});
