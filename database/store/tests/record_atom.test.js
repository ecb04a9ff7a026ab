// Record atoms: their bytes in the file, reading them back as the database does (AtomFromFile,
// then swap into an empty record atom), and the refusing compressed kinds.

var code = xdbAtom.signatureIO.parse;

// Expected bytes, built without the system's own helpers.
function be32(n) { return [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255]; }
var hostIsLittleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] == 1;
function host32(n) { return hostIsLittleEndian ? be32(n).reverse() : be32(n); }
function ascii(text) { return Array.from(text, function (c) { return c.charCodeAt(0); }); }
function utf8(text) { return bytesOf(new Chunk(text)); }

function newFile(name) {
	var aFile = Object.create(xdbAtom.atomFile);
	aFile.create(scratchPath(name));
	return aFile;
}
function fileBytes(theFile) { return bytesOf(FileSystem.readChunk(theFile.filename)); }

// Reads the record atom at theOffset the way the database does.
function readRecord(theFile, theOffset) {
	theFile.setOffset(theOffset);
	var aLoaded = new xdbAtom.AtomFromFile(theFile);
	var aRecord = aLoaded.getType() == code("XML@") ? new xdb.XmlAtom() : new xdb.RawAtom();
	aRecord.swap(aLoaded);
	return aRecord;
}

test("raw record atoms are laid out byte for byte", function () {
	var cases = [
		{ name: "chunk and identifier", bytes: [1, 2, 3, 4, 5], args: [7], id: 7 },
		{ name: "no identifier", bytes: [9, 8], args: [], id: 0 },
		{ name: "undefined identifier", bytes: [9], args: [undefined], id: 0 },
		{ name: "empty chunk", bytes: [], args: [3], id: 3 },
		{ name: "negative identifier", bytes: [0, 255], args: [-2], id: -2 },
	];
	cases.forEach(function (c) {
		var aChunk = new Chunk(new Uint8Array(c.bytes));
		var anAtom = new (Function.prototype.bind.apply(xdb.RawAtom, [null, aChunk].concat(c.args)))();
		assertEqual(anAtom.getSize(), 12 + c.bytes.length, c.name + ": size");
		assertEqual(anAtom.getType(), code("RAW@"), c.name + ": type");
		assertEqual(anAtom.getID(), c.id, c.name + ": identifier");
		var aFile = newFile("raw");
		anAtom.write(aFile);
		assertDeepEqual(fileBytes(aFile),
			be32(12 + c.bytes.length).concat(ascii("RAW@"), host32(c.id), c.bytes), c.name + ": file");
		aFile.close();
	});
});

test("raw records read back as chunks with the same bytes, one after another", function () {
	var aFile = newFile("raw-back");
	var payloads = [[1, 2, 3, 4, 5], [], [255, 0, 127]];
	var offsets = payloads.map(function (p, i) {
		var anOffset = aFile.getOffset();
		new xdb.RawAtom(new Chunk(new Uint8Array(p)), i + 1).write(aFile);
		return anOffset;
	});
	payloads.forEach(function (p, i) {
		var aRecord = readRecord(aFile, offsets[i]);
		assertEqual(aRecord.getID(), i + 1);
		assert(aRecord.isData());
		var aChunk = aRecord.makeObject(undefined);
		assert(aChunk instanceof Chunk, "a Chunk");
		assertDeepEqual(bytesOf(aChunk), p);
	});
	aFile.close();
});

test("a record atom made without arguments has no block until one is swapped in", function () {
	var anEmpty = new xdb.RawAtom();
	assertThrows(function () { anEmpty.getSize(); });
	assertThrows(function () { anEmpty.makeObject(); });
	anEmpty.swap(new xdb.RawAtom(new Chunk(4), 1));
	assertEqual(anEmpty.getSize(), 16);
});

test("RawAtom takes only a Chunk", function () {
	[{ length: 5 }, "text", 5, new Uint8Array(3)].forEach(function (notChunk) {
		assertThrows(function () { new xdb.RawAtom(notChunk, 1); }, /./, String(notChunk));
	});
});

test("a raw block too small for a record is refused by makeObject", function () {
	var aPath = scratchPath("small-raw");
	FileSystem.writeChunk(aPath, new Uint8Array(be32(8).concat(ascii("RAW@"))));
	var aFile = Object.create(xdbAtom.atomFile);
	aFile.open(aPath);
	var aRecord = readRecord(aFile, 0);
	assertThrows(function () { aRecord.makeObject(); });
	assertThrows(function () { aRecord.getID(); });
	aFile.close();
});

test("record kinds carry their type and tell data from objects", function () {
	var kinds = [
		[xdb.rawAtom, xdb.RawAtom, "RAW@", true],
		[xdb.rawZAtom, xdb.RawZAtom, "RAW#", true],
		[xdb.xmlAtom, xdb.XmlAtom, "XML@", false],
		[xdb.xmlZAtom, xdb.XmlZAtom, "XML#", false],
	];
	kinds.forEach(function (k) {
		assertEqual(xdbAtom.signatureIO.serialize(k[0].type), k[2]);
		assertEqual(k[1].prototype, k[0], k[2] + ": constructor's prototype");
		assert(Object.getPrototypeOf(k[0]) === xdbAtom.atom, k[2] + ": inherits from xdbAtom.atom");
		assertEqual(k[0].isData(), k[3], k[2] + ": isData");
	});
});

test("the compressed kinds refuse every use", function () {
	var aLoaded = new xdb.RawAtom(new Chunk(3), 1);
	var uses = [
		function () { return new xdb.RawZAtom(); },
		function () { return new xdb.RawZAtom(new Chunk(3), 1); },
		function () { return new xdb.XmlZAtom(); },
		function () { return new xdb.XmlZAtom({ a: 1 }, 1); },
		function () { return xdb.rawZAtom.makeObject.call(aLoaded, {}); },
		function () { return xdb.xmlZAtom.makeObject.call(aLoaded, {}); },
	];
	uses.forEach(function (use, i) {
		var e = assertThrows(use, /^Compressed database not implemented!$/, "use " + i);
		assert(e instanceof Error, "an Error");
	});
});

test("an XML record stores the serializer's text and parses back without grammars", function () {
	var anObject = { title: "Ünïcode & <tags>", year: 1999, tags: ["a", "b"] };
	var anAtom = new xdb.XmlAtom(anObject, 5);
	assert(!anAtom.isData());
	var aFile = newFile("xml");
	var aSize = anAtom.getSize();
	anAtom.write(aFile);
	var bytes = fileBytes(aFile);
	assertEqual(bytes.length, aSize);
	assertDeepEqual(bytes.slice(0, 12), be32(aSize).concat(ascii("XML@"), host32(5)));
	var aText = new Chunk(new Uint8Array(bytes.slice(12))).toString();
	assert(/^</.test(aText) && aText.indexOf("Ünïcode") > 0, "the payload is the XML text: " + aText);

	var aRecord = readRecord(aFile, 0);
	assertEqual(aRecord.getID(), 5);
	assertDeepEqual(aRecord.makeObject({ grammars: undefined, grammarFlag: 0 }), anObject);
	aFile.close();
});

test("XML records use only a block stored with their own type", function () {
	var aRecord = new xdb.XmlAtom();
	aRecord.swap(new xdb.RawAtom(new Chunk("<x/>"), 1));
	assertThrows(function () { aRecord.makeObject({}); });
});

test("more than eight grammars raise an Error that says so", function () {
	var aRecord = new xdb.XmlAtom({ a: 1 }, 1);
	var e = assertThrows(function () { aRecord.makeObject({ grammars: new Array(9), grammarFlag: 0 }); },
		/at most 8 grammars/);
	assert(e instanceof Error);
	assertDeepEqual(aRecord.makeObject({ grammars: [], grammarFlag: 0 }), { a: 1 });
});

test("an XML record parses with the database's grammars and flag", function () {
	function Book(title) { this.title = title; }
	var library = new XML.Grammar("urn:example:record-atoms").add("book", Book.prototype);
	var anAtom = new xdb.XmlAtom(new Book("Emma"), 2);
	var aFile = newFile("grammar");
	anAtom.write(aFile);
	assertDeepEqual(fileBytes(aFile).slice(12), utf8(XML.serialize(new Book("Emma"))));

	var aBook = readRecord(aFile, 0).makeObject({ grammars: [library], grammarFlag: 0 });
	assertEqual(Object.getPrototypeOf(aBook), Book.prototype);
	assertEqual(aBook.title, "Emma");
	var aPlain = readRecord(aFile, 0).makeObject({ grammars: undefined, grammarFlag: 0 });
	assertEqual(Object.getPrototypeOf(aPlain), Object.prototype);
	assertThrows(function () {
		readRecord(aFile, 0).makeObject({ grammars: [], grammarFlag: XML.grammarsOnly });
	});
	aFile.close();
});
