// XML.Grammar: objects of registered prototypes are written as grammar elements and rebuilt with
// their prototypes when parsed with the grammar.

var kLibrary = "urn:example:library";

function Book(title, isbn) {
	this.title = title;
	this.isbn = isbn;
}
Book.prototype.keys = function () { return { title: this.title.toLowerCase(), isbn: this.isbn }; };

function Ebook(title, isbn, bytes) {
	Book.call(this, title, isbn);
	this.bytes = bytes;
}
Ebook.prototype = Object.create(Book.prototype);
Ebook.prototype.kind = function () { return "ebook"; };

function Member(name) { this.name = name; }
Member.prototype.greet = function () { return "hello " + this.name; };

var library = new XML.Grammar(kLibrary).add("book", Book.prototype);
var people = new XML.Grammar("urn:example:people").add("member", Member.prototype);

test("a registered prototype is written as its element and parsed back with methods", function () {
	var book = new Book("Dune", "0441013597");
	var xml = XML.serialize(book);
	assert(/^<n1:book xmlns:n1="urn:example:library">/.test(xml), xml);
	var back = XML.parse(xml, [library]);
	assertEqual(Object.getPrototypeOf(back), Book.prototype);
	assertDeepEqual(back.keys(), { title: "dune", isbn: "0441013597" });
	assertDeepEqual(Object.assign({}, back), Object.assign({}, book));
});

test("grammar objects nested in plain data, in arrays and in each other", function () {
	var member = new Member("Ann");
	member.loans = [new Book("Emma", "1"), new Book("Persuasion", "2")];
	var record = { members: [member], featured: new Book("Dune", "3"), note: "plain" };
	var back = XML.parse(XML.serialize(record), [library, people]);
	assertDeepEqual(back, record);
	assertEqual(back.members[0].greet(), "hello Ann");
	assertEqual(back.members[0].loans[1].keys().title, "persuasion");
	var xml = XML.serialize(record);
	assertEqual(xml.match(/xmlns:/g).length, 2, "each namespace declared once, on the root");
});

test("an object whose ancestor is registered is written as the ancestor's element", function () {
	var back = XML.parse(XML.serialize(new Ebook("Dune", "4", 1024)), [library]);
	assertEqual(Object.getPrototypeOf(back), Book.prototype, "rebuilt as the registered prototype");
	assertEqual(back.bytes, 1024);
	assertEqual(back.keys().isbn, "4");
	var shop = new XML.Grammar("urn:example:shop").add("ebook", Ebook.prototype);
	back = XML.parse(XML.serialize(new Ebook("Dune", "5", 2048)), [shop, library]);
	assertEqual(back.kind(), "ebook", "the nearest registration wins");
	assertEqual(back.keys().isbn, "5");
});

test("grammars given in order: the first that knows an element gives its prototype", function () {
	function Other() {}
	var sameNamespace = new XML.Grammar(kLibrary).add("book", Other.prototype);
	var xml = XML.serialize(new Book("Dune", "6"));
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [library, sameNamespace])), Book.prototype);
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [sameNamespace, library])), Other.prototype);
	assert(/^<n1:book /.test(XML.serialize(new Other())), "Other is written as the same element");
});

test("without the grammar an element is read as a plain object, or refused with grammarsOnly", function () {
	var xml = XML.serialize({ book: new Book("Dune", "7") });
	var plain = XML.parse(xml);
	assertEqual(Object.getPrototypeOf(plain.book), Object.prototype);
	assertDeepEqual(plain.book, { title: "Dune", isbn: "7" });
	assertDeepEqual(XML.parse(xml, [people]).book, plain.book, "a grammar of another namespace");
	assertThrows(function () { XML.parse(xml, [people], XML.grammarsOnly); },
		/line 1, column \d+: unknown element <\{urn:example:library\}book>/);
	assertThrows(function () { XML.parse("<record/>", [], XML.grammarsOnly); }, /unknown element <record>/);
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [library], XML.grammarsOnly).book), Book.prototype);
});

test("adding a name again maps it to the new prototype", function () {
	function Old() {}
	function New() {}
	var grammar = new XML.Grammar("urn:example:again").add("thing", Old.prototype);
	grammar.add("thing", New.prototype);
	var xml = XML.serialize(new New());
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [grammar])), New.prototype);
});

test("grammar API misuse raises TypeErrors", function () {
	var cases = [
		[function () { return new XML.Grammar(""); }, /namespace URI/],
		[function () { return new XML.Grammar(); }, /namespace URI/],
		[function () { return new XML.Grammar(42); }, /namespace URI/],
		[function () { return new XML.Grammar("urn:\u0001"); }, /namespace URI/],
		[function () { return XML.Grammar("urn:x"); }, /new XML.Grammar/],
		[function () { library.add("1book", Book.prototype); }, /not an element name/],
		[function () { library.add("p:book", Book.prototype); }, /not an element name/],
		[function () { library.add("", Book.prototype); }, /not an element name/],
		[function () { library.add("livre\u00e9", Book.prototype); }, /not an element name/],
		[function () { library.add("book", 42); }, /prototype must be an object/],
		[function () { library.add.call({}, "book", Book.prototype); }, /not a grammar/],
		[function () { XML.parse("<null/>", [library, {}]); }, /grammar 1 is not a grammar/],
		[function () { XML.parse("<null/>", library); }, /grammars must be an array/],
		[function () { XML.parse("<null/>", "grammars"); }, /grammars must be an array/]
	];
	cases.forEach(function (entry, i) {
		var error = assertThrows(entry[0], entry[1], "case " + i);
		assert(error instanceof TypeError, "case " + i + " is a TypeError");
	});
	assertEqual(library.namespaceURI, kLibrary);
});

test("more than eight grammars raise an Error that says so", function () {
	var grammars = [];
	for (var i = 0; i < 9; i++) grammars.push(new XML.Grammar("urn:example:g" + i));
	grammars[8] = library;
	var xml = XML.serialize(new Book("Dune", "8"));
	assertThrows(function () { XML.parse(xml, grammars); }, /9 grammars given, at most 8/);
	grammars.shift();
	assertEqual(XML.parse(xml, grammars).keys().isbn, "8", "eight are fine");
});

test("properties named like the hidden marks round-trip", function () {
	var book = new Book("Dune", "9");
	book["@xmlElement"] = "own data";
	book["@elements"] = { a: 1 };
	var back = XML.parse(XML.serialize(book), [library]);
	assertEqual(back["@xmlElement"], "own data");
	assertDeepEqual(back["@elements"], { a: 1 });
	assertEqual(Object.getPrototypeOf(back), Book.prototype);
});

test("what a parse takes from a grammar is read again whenever it can have changed", function () {
	function First() {}
	function Second() {}
	new XML.Grammar("urn:example:later").add("thing", First.prototype);
	var xml = XML.serialize(new First());
	// A grammar made by XML.Grammar: elements added after a parse are seen by the next one.
	var grammar = new XML.Grammar("urn:example:later");
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [grammar])), Object.prototype);
	grammar.add("thing", Second.prototype);
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [grammar])), Second.prototype);
	// An object that only looks like a grammar (here a host object, as grammars are) may have its
	// maps and namespace replaced.
	var lookalike = Object.assign(new Chunk(0),
		{ namespaceURI: "urn:example:later", "@elements": Object.create(null), "@attributes": Object.create(null) });
	lookalike["@elements"].thing = First.prototype;
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [lookalike])), First.prototype);
	lookalike["@elements"] = Object.create(null);
	lookalike["@elements"].thing = Second.prototype;
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [lookalike])), Second.prototype, "a replaced map");
	lookalike.namespaceURI = "urn:example:elsewhere";
	assertEqual(Object.getPrototypeOf(XML.parse(xml, [lookalike])), Object.prototype, "a replaced namespace");
	// Many grammars, each used in turn: every one gives its own prototype.
	for (var i = 0; i < 40; i++) {
		function Numbered() {}
		var numbered = new XML.Grammar("urn:example:n" + i).add("thing", Numbered.prototype);
		var text = XML.serialize(new Numbered());
		assertEqual(Object.getPrototypeOf(XML.parse(text, [numbered])), Numbered.prototype, "grammar " + i);
		assertEqual(Object.getPrototypeOf(XML.parse(text, [grammar, numbered])), Numbered.prototype, "grammar " + i + " second");
	}
});

test("a parse that runs while another is reading its text gives both their own values", function () {
	function Outer() {}
	function Inner() {}
	var grammar = new XML.Grammar("urn:example:nested").add("inner", Inner.prototype).add("outer", Outer.prototype);
	var outerText = XML.serialize(Object.assign(new Outer(), { a: "outer text", n: [1, 2, 3] }));
	var innerText = XML.serialize(Object.assign(new Inner(), { b: "inner text", m: { deep: true } }));
	var inner;
	// Looking the root element up in the grammar runs the getter, in the middle of the outer read.
	Object.defineProperty(grammar["@elements"], "outer", {
		get: function () {
			inner = XML.parse(innerText, [grammar]);
			return Outer.prototype;
		}
	});
	var outer = XML.parse(outerText, [grammar]);
	assertEqual(Object.getPrototypeOf(outer), Outer.prototype);
	assertDeepEqual(Object.assign({}, outer), { a: "outer text", n: [1, 2, 3] });
	assertEqual(Object.getPrototypeOf(inner), Inner.prototype);
	assertDeepEqual(Object.assign({}, inner), { b: "inner text", m: { deep: true } });
});
