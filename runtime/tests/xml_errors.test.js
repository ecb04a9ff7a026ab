// Failures of XML.serialize and XML.parse: each is a clean exception with a useful message.

var kPosition = /^XML parse error at line \d+, column \d+: /;

test("damaged XML raises an Error naming the line and column", function () {
	var cases = [
		["", /line 1, column 1: no element found/],
		["<object>\n<string name=\"a\">x</strin>\n</object>", /line 2, column 21: mismatched tag/],
		["<object></object><object/>", /line 1, column 18: junk after document element/],
		["<number>1</number>\n\n  <", /line 3, column 3: /],
		["<string>\u0001</string>", /line 1, column 9: /],
		["<string>&bogus;</string>", /undefined entity/],
		["<p:object/>", /unbound prefix/],
		["<string a=\"1\" a=\"2\"/>", /duplicate attribute/],
		["<number>twelve</number>", /line 1, column 15: bad number "twelve"/],
		["<boolean>yes</boolean>", /bad boolean "yes"/],
		["<date>soon</date>", /bad date "soon"/],
		["<object><number>1</number></object>", /line 1, column 9: property <number> without a name/],
		["<array><number name=\"a\" index=\"1\">1</number></array>", /both a name and an index/],
		["<array><number index=\"01\">1</number></array>", /bad array index "01"/],
		["<array><number index=\"4294967295\">1</number></array>", /bad array index/],
		["<array><null index=\"4294967294\"/><null/></array>", /array index out of range/],
		["<array length=\"-1\"/>", /bad array length/],
		["<array length=\"1.5\"/>", /bad array length/],
		["<string><null/></string>", /element <null> inside <string>/],
		["<object>text</object>", /text inside <object>/],
		["<null>x</null>", /text inside <null>/],
		["<string escaped=\"1\">\\x</string>", /bad escape in a string/],
		["<string escaped=\"1\">\\u12</string>", /bad escape in a string/],
		["<string escaped=\"yes\">a</string>", /escaped must be "1"/],
		["<object><null name=\"\\q\" escaped=\"1\"/></object>", /bad escape in name/],
		["<!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>", /document type declarations/],
		["<array><null name=\"length\"/></array>", /line 1, column 29: TypeError/]
	];
	cases.forEach(function (entry) {
		var error = assertThrows(function () { XML.parse(entry[0]); }, entry[1], JSON.stringify(entry[0]));
		assert(error instanceof Error, "an Error");
		assert(kPosition.test(error.message), error.message);
	});
});

test("every truncation of a record raises a positioned Error", function () {
	function Thing() { this.name = "t"; }
	var grammar = new XML.Grammar("urn:example:t").add("thing", Thing.prototype);
	var record = { s: "é <&> \u0001", n: [1, , -0], d: new Date(0), o: { u: undefined }, t: new Thing() };
	var xml = XML.serialize(record);
	assertDeepEqual(XML.parse(xml, [grammar]), record);
	for (var end = 0; end < xml.length; end++) {
		var text = xml.substring(0, end);
		assertThrows(function () { XML.parse(text, [grammar]); }, kPosition, "prefix " + JSON.stringify(text));
	}
});

test("cycles raise an Error instead of recursing forever", function () {
	var cyclic = { a: { b: {} } };
	cyclic.a.b.back = cyclic;
	assertThrows(function () { XML.serialize(cyclic); }, /cycle/);
	var array = [1];
	array.push(array);
	assertThrows(function () { XML.serialize(array); }, /cycle/);
	var selfProto = {};
	selfProto.me = selfProto;
	assertThrows(function () { XML.serialize({ list: [selfProto] }); }, /cycle/);
});

test("deep nesting is bounded in both directions", function () {
	function nested(depth) {
		var root = {}, node = root;
		for (var i = 1; i < depth; i++) node = node.child = {};
		return root;
	}
	assert(XML.parse(XML.serialize(nested(1000))), "1000 levels are fine");
	assertThrows(function () { XML.serialize(nested(1001)); }, /nesting deeper than 1000/);
	var open = "", close = "";
	for (var i = 0; i < 1000; i++) {
		open += '<array>';
		close += "</array>";
	}
	assert(XML.parse(open + close), "1000 levels parse");
	assertThrows(function () { XML.parse("<array>" + open + close + "</array>"); },
		/line 1, column 7001: nesting deeper than 1000/);
	var deep = "";
	for (i = 0; i < 100000; i++) deep += "<array>";
	assertThrows(function () { XML.parse(deep); }, /nesting deeper/);
});

test("values that cannot be written raise TypeErrors", function () {
	[Symbol("s"), { s: Symbol("s") }, 10n, [1n], function () {}].forEach(function (value, i) {
		var error = assertThrows(function () { XML.serialize(value); }, /cannot be serialized/, "case " + i);
		assert(error instanceof TypeError, "case " + i);
	});
});

test("exceptions of getters and of bad arguments pass through", function () {
	var record = { get broken() { throw new RangeError("getter failed"); } };
	assertThrows(function () { XML.serialize(record); }, /getter failed/);
	assertThrows(function () { XML.parse(42); }, /expects a string or bytes/);
	assertThrows(function () { XML.parse("<null/>", [], 2); }, /unknown parse flag 2/);
});
