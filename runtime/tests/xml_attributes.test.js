// Declared attributes of grammar elements: read into properties of their name and type; an
// element with declarations refuses any other attribute.

var kShapes = "urn:example:shapes";
var Box = { area: function () { return this.width * this.height; } };
var Tag = { kind: "tag" };
var shapes = new XML.Grammar(kShapes)
	.add("box", Box, { label: "string", width: "number", height: "number", filled: "boolean" })
	.add("tag", Tag);

// Parses "<s:NAME ATTRIBUTES..." with the prefix s declared on the root element.
function parseShape(text) {
	return XML.parse(text.replace(/^<s:(\w+)/, "<s:$1 xmlns:s=\"" + kShapes + "\""), [shapes], XML.grammarsOnly);
}

test("declared attributes become properties of their type", function () {
	var box = parseShape("<s:box label=\"a &amp; b\" width=\"2.5\" height=\"-4\" filled=\"true\"/>");
	assertEqual(Object.getPrototypeOf(box), Box);
	assertDeepEqual(Object.keys(box), ["label", "width", "height", "filled"]);
	assertEqual(box.label, "a & b");
	assertEqual(box.area(), -10);
	assertEqual(box.filled, true);
	var plain = parseShape("<s:box/>");
	assertDeepEqual(Object.keys(plain), [], "absent attributes leave the prototype's values");
});

test("attributes and property elements combine; the element's text wins when both name one", function () {
	var box = parseShape("<s:box width=\"3\" height=\"4\"><string name=\"label\">inside</string>" +
		"<number name=\"width\">5</number></s:box>");
	assertEqual(box.label, "inside");
	assertEqual(box.area(), 20);
});

test("a bad value or an undeclared attribute is an error that names it", function () {
	var cases = [
		["<s:box width=\"wide\"/>", /attribute width: bad number "wide"/],
		["<s:box filled=\"1\"/>", /attribute filled: bad boolean "1"/],
		["<s:box colour=\"red\"/>", /unknown attribute colour of <\{urn:example:shapes\}box>/],
		["<s:box length=\"3\"/>", /unknown attribute length/]
	];
	cases.forEach(function (c) { assertThrows(function () { parseShape(c[0]); }, c[1], c[0]); });
});

test("elements without declarations still ignore attributes they do not know", function () {
	var tag = parseShape("<s:tag colour=\"red\"/>");
	assertEqual(Object.getPrototypeOf(tag), Tag);
	assertDeepEqual(Object.keys(tag), []);
});

test("declarations are checked when the element is added", function () {
	var g = new XML.Grammar("urn:example:checks");
	var cases = [
		[{ name: "string" }, /"name" cannot be a declared attribute/],
		[{ index: "number" }, /"index" cannot be/],
		[{ escaped: "string" }, /"escaped" cannot be/],
		[{ "two words": "string" }, /"two words" cannot be/],
		[{ size: "integer" }, /must be declared "string", "number" or "boolean"/],
		[{ size: 1 }, /must be declared/],
		["string", /the attributes must be an object/]
	];
	cases.forEach(function (c) {
		assertThrows(function () { g.add("thing", {}, c[0]); }, c[1], JSON.stringify(c[0]));
	});
});

test("an object of a grammar with declarations survives serialize and parse", function () {
	var box = Object.create(Box);
	box.label = "<x>"; box.width = 6; box.height = 7; box.filled = false;
	var back = XML.parse(XML.serialize(box), [shapes], XML.grammarsOnly);
	assertEqual(Object.getPrototypeOf(back), Box);
	assertDeepEqual([back.label, back.area(), back.filled], ["<x>", 42, false]);
});
