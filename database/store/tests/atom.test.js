// xdbAtom.signatureIO, xdbAtom.atom and xdbAtom.AtomFromFile.

var EINVAL = 22, EIO = 5;
var code = xdbAtom.signatureIO.parse;
var text = xdbAtom.signatureIO.serialize;

// An atom as a file holds it: size and type big-endian, then the payload.
function atomBytes(size, type, payload) {
	var bytes = [size >>> 24, (size >>> 16) & 255, (size >>> 8) & 255, size & 255];
	for (var i = 0; i < 4; i++)
		bytes.push(type.charCodeAt(i));
	return bytes.concat(payload || []);
}

// An open atom file holding `bytes`, positioned at 0.
function fileWith(bytes) {
	var aPath = scratchPath("atoms");
	FileSystem.writeChunk(aPath, new Uint8Array(bytes));
	var aFile = new xdbAtom.AtomFile();
	aFile.open(aPath);
	return aFile;
}

function atomOf(size, type, payload) {
	var aFile = fileWith(atomBytes(size, type, payload));
	var anAtom = new xdbAtom.AtomFromFile(aFile);
	aFile.close();
	return anAtom;
}

// What `theAtom.write` hands to writeAtom, and the bytes a real atom file writes from it.
function writtenBytes(theAtom) {
	var aPath = scratchPath("written");
	var aFile = new xdbAtom.AtomFile();
	aFile.create(aPath);
	theAtom.write(aFile);
	aFile.close();
	return bytesOf(FileSystem.readChunk(aPath));
}

function assertEngineError(theFunction, theCode) {
	var anError = assertThrows(theFunction);
	assert(anError instanceof Error, "an Error");
	assertEqual(anError.code, theCode, "error code");
}

test("parse and serialize convert every code of the system", function () {
	var codes = ["????", "DAT*", "RAW@", "RAW#", "XML@", "XML#", "@@@@", "FRL@", "XDB@", "2DX*", "2DX@", "BTR@"];
	codes.forEach(function (aText) {
		var aCode = code(aText);
		assertEqual(typeof aCode, "number", aText);
		assertEqual(aCode | 0, aCode, aText + " is a signed 32-bit integer");
		assertEqual(text(aCode), aText);
	});
	assertEqual(code("XDB@"), 0x58444240);
	assertEqual(code("XDB@"), (88 << 24) + (68 << 16) + (66 << 8) + 64);
	assertEqual(text(0x52415740), "RAW@");
});

test("parse reads the first four characters only, of the argument as a string", function () {
	var cases = [
		["RAW@", code("RAW@")],
		["RAW@ and more", code("RAW@")],
		["RAW", undefined],
		["", undefined],
		[12345, code("1234")],
		["\u00ff\u00ff\u00ff\u00ff", -1]  // characters above ASCII give their own number as a byte
	];
	cases.forEach(function (aCase) {
		assertEqual(code(aCase[0]), aCase[1], JSON.stringify(aCase[0]));
	});
});

test("serialize stops at a zero byte and converts its argument to an integer", function () {
	var cases = [
		[undefined, undefined],
		[0x41420000, "AB"],
		[0x00414243, ""],
		[0, ""],
		["1380013888", "RAW@"],  // the code of "RAW@" as text
		[-1, "\u00ff\u00ff\u00ff\u00ff"],
		[0x52415740 + 4294967296, "RAW@"]  // to-integer wraps
	];
	cases.forEach(function (aCase) {
		assertEqual(text(aCase[0]), aCase[1], String(aCase[0]));
	});
});

test("the atom prototype is a host object of type ????", function () {
	assertEqual(typeof xdbAtom.atom, "object");
	assertEqual(xdbAtom.atom.type, code("????"));
	assertEqual(xdbAtom.AtomFromFile.prototype, xdbAtom.atom);
	assertEqual(xdbAtom.atomSize, 12);
});

test("AtomFromFile loads the atom at the position and moves past it", function () {
	var aFile = fileWith(atomBytes(16, "RAW@", [1, 0, 0, 0, 5, 6, 7, 8]).concat(atomBytes(9, "XML@", [42])));
	var anAtom = new xdbAtom.AtomFromFile(aFile);
	assertEqual(aFile.getOffset(), 16);
	assert(anAtom instanceof xdbAtom.AtomFromFile);
	assertEqual(Object.getPrototypeOf(anAtom), xdbAtom.atom);
	assertEqual(anAtom.type, code("????"), "inherited type");
	assertEqual(anAtom.getSize(), 16);
	assertEqual(anAtom.getType(), code("RAW@"));
	assertEqual(anAtom.getID(), 1, "the identifier stays in the order it was stored (little-endian here)");

	var aSecond = new xdbAtom.AtomFromFile(aFile);
	assertEqual(aFile.getOffset(), 25);
	assertEqual(aSecond.getSize(), 9);
	assertDeepEqual(writtenBytes(aSecond), atomBytes(9, "XML@", [42]));
	aFile.close();
});

test("AtomFromFile reads through the file's readData by name", function () {
	var aFile = fileWith(atomBytes(12, "RAW@", [1, 2, 3, 4]));
	var aCounts = [];
	var aWrapper = Object.create(aFile);
	aWrapper.readData = function (theAddress, theCount) {
		aCounts.push(theCount);
		xdbAtom.atomFile.readData.call(this, theAddress, theCount);
	};
	var anAtom = new xdbAtom.AtomFromFile(aWrapper);
	assertDeepEqual(aCounts, [8, 4]);
	assertEqual(anAtom.getSize(), 12);
	aFile.close();
});

test("an atom with no payload is just its header", function () {
	var anAtom = atomOf(8, "@@@@");
	assertEqual(anAtom.getSize(), 8);
	assertDeepEqual(writtenBytes(anAtom), atomBytes(8, "@@@@"));
});

test("read replaces the atom by the next one, growing or shrinking its block", function () {
	var aFile = fileWith(atomBytes(10, "RAW@", [1, 2]).concat(atomBytes(20, "XML@", [9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8]),
		atomBytes(12, "FRL@", [3, 0, 0, 0])));
	var anAtom = new xdbAtom.AtomFromFile(aFile);
	anAtom.read(aFile);
	assertEqual(aFile.getOffset(), 30);
	assertEqual(anAtom.getSize(), 20);
	assertEqual(anAtom.getType(), code("XML@"));
	assertEqual(anAtom.getID(), 9);
	anAtom.read(aFile);
	assertEqual(aFile.getOffset(), 42);
	assertDeepEqual(writtenBytes(anAtom), atomBytes(12, "FRL@", [3, 0, 0, 0]));
	aFile.close();
});

test("set and get the words of the header and the identifier", function () {
	var anAtom = atomOf(12, "RAW@", [0, 0, 0, 0]);
	anAtom.setType(code("XML@"));
	anAtom.setID(0x01020304);
	assertEqual(anAtom.getType(), code("XML@"));
	assertEqual(anAtom.getID(), 0x01020304);
	anAtom.setID(-2);
	assertEqual(anAtom.getID(), -2);
	// The identifier is written in host order; the header big-endian.
	assertDeepEqual(writtenBytes(anAtom), atomBytes(12, "XML@", [0xfe, 0xff, 0xff, 0xff]));
});

test("setSize resizes the block and keeps what it held", function () {
	var anAtom = atomOf(12, "RAW@", [7, 0, 0, 0]);
	anAtom.setSize(4096);
	assertEqual(anAtom.getSize(), 4096);
	assertEqual(anAtom.getID(), 7);
	assertEqual(anAtom.getType(), code("RAW@"));
	anAtom.setSize(12);
	assertEqual(anAtom.getSize(), 12);
	assertDeepEqual(writtenBytes(anAtom), atomBytes(12, "RAW@", [7, 0, 0, 0]));
});

test("swap exchanges blocks, also with an atom that has none", function () {
	var a = atomOf(9, "RAW@", [1]);
	var b = atomOf(10, "XML@", [2, 3]);
	a.swap(b);
	assertEqual(a.getSize(), 10);
	assertEqual(b.getType(), code("RAW@"));
	// The atom prototype is an atom without host data.
	var aBare = xdbAtom.atom;
	try {
		a.swap(aBare);
		assertEngineError(function () { a.getSize(); }, EINVAL);
		assertEqual(aBare.getSize(), 10);
	} finally {
		a.swap(aBare);
	}
	assertEqual(a.getSize(), 10);
	assertEngineError(function () { aBare.getSize(); }, EINVAL);
});

test("write hands the block's address to writeAtom, which leaves the header converted", function () {
	var anAtom = atomOf(12, "RAW@", [5, 0, 0, 0]);
	var aCalls = [];
	anAtom.write({ writeAtom: function () { aCalls.push(arguments.length, typeof arguments[0]); } });
	assertDeepEqual(aCalls, [1, "number"]);
	assertDeepEqual(writtenBytes(anAtom), atomBytes(12, "RAW@", [5, 0, 0, 0]));
	// After a real write the header words are big-endian in the block (little-endian host).
	assertEqual(anAtom.getSize(), 0x0c000000);
});

test("a stored size below 8 or beyond the end of the file is refused before reading on", function () {
	var cases = [
		["size 0", atomBytes(0, "RAW@", [1, 2, 3, 4])],
		["size 7", atomBytes(7, "RAW@", [1, 2, 3, 4])],
		["one byte beyond the end", atomBytes(13, "RAW@", [1, 2, 3, 4])],
		["2 GB", atomBytes(0x7ffffff0, "RAW@", [1, 2, 3, 4])],
		["4 GB", atomBytes(0xffffffff, "RAW@", [1, 2, 3, 4])]
	];
	cases.forEach(function (aCase) {
		var aFile = fileWith(aCase[1]);
		assertEngineError(function () { new xdbAtom.AtomFromFile(aFile); }, EINVAL);

		// read leaves the receiver as it was: its header is not replaced by the bad one.
		var anAtom = atomOf(9, "XML@", [77]);
		aFile.setOffset(0);
		assertEngineError(function () { anAtom.read(aFile); }, EINVAL);
		assertEqual(anAtom.getSize(), 9, aCase[0]);
		assertEqual(anAtom.getType(), code("XML@"), aCase[0]);
		assertDeepEqual(writtenBytes(anAtom), atomBytes(9, "XML@", [77]), aCase[0]);
		aFile.close();
	});
});

test("a file that ends inside the header is a short read", function () {
	var aFile = fileWith([0, 0, 0, 8, 65]);
	assertEngineError(function () { new xdbAtom.AtomFromFile(aFile); }, EIO);
	aFile.close();
});

test("the identifier needs a record-sized atom", function () {
	var anAtom = atomOf(8, "RAW@");
	assertEngineError(function () { anAtom.getID(); }, EINVAL);
	assertEngineError(function () { anAtom.setID(1); }, EINVAL);
	assertEngineError(function () { anAtom.setSize(7); }, EINVAL);
	assertEqual(anAtom.getSize(), 8);
});
