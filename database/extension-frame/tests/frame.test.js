// The extension as the program leaves it: host functions bound where they belong, with the
// declared counts as their lengths, and the temporary container gone.

test("the host container is gone once the program has run", function () {
	assertEqual(typeof globalThis["@"], "undefined");
	assert(!("@" in globalThis), "no property left behind");
	assert(!Object.getOwnPropertyNames(globalThis).includes("@"));
});

test("the program's objects are in place", function () {
	assertDeepEqual([typeof xdbAtom, typeof xdbBtree, typeof xdb], ["object", "object", "object"]);
	assertEqual(xdb.uniqueIndex, 1);
	assertEqual(xdb.integerIndex, 64);
});

test("host functions report their declared counts as length", function () {
	var atom = xdbAtom.atom, atomFile = xdbAtom.atomFile, io = xdbAtom.signatureIO;
	// [entry, function, declared count]
	var table = [
		[0, io.parse, 1], [1, io.serialize, 1],
		[3, atom.getID, 0], [4, atom.getSize, 0], [5, atom.getType, 0], [6, atom.read, 1],
		[7, atom.setID, 1], [8, atom.setSize, 1], [9, atom.setType, 1], [10, atom.swap, 1],
		[11, atom.write, 1],
		[12, xdbAtom.AtomFromFile, 1],
		[13, atomFile.close, 0], [14, atomFile.create, 1], [15, atomFile.deleteFile, 0],
		[16, atomFile.getOffset, 0], [17, atomFile.getSize, 0], [18, atomFile.open, 2],
		[19, atomFile.readAtom, 1], [20, atomFile.readData, 2], [21, atomFile.readDataAt, 3],
		[22, atomFile.readMolecule, 1], [23, atomFile.readMoleculeSignature, 0],
		[24, atomFile.setOffset, 1], [25, atomFile.sizeMolecule, 1], [26, atomFile.truncate, 1],
		[27, atomFile.writeAtom, 1], [28, atomFile.writeData, 2], [29, atomFile.writeDataAt, 3],
		[30, atomFile.writeMolecule, 1]
	];
	table.forEach(function (anEntry) {
		var aFunction = anEntry[1];
		assertEqual(typeof aFunction, "function", "entry " + anEntry[0]);
		assert(aFunction instanceof Function, "entry " + anEntry[0] + " inherits from Function");
		assertEqual(aFunction.length, anEntry[2], "entry " + anEntry[0]);
	});
});

test("entry 2 is a host object, the constructor of entry 12 makes instances of it", function () {
	assertEqual(typeof xdbAtom.atom, "object");
	assertEqual(Object.getPrototypeOf(xdbAtom.atom), Object.prototype);
	assertEqual(xdbAtom.AtomFromFile.prototype, xdbAtom.atom);
	assert(!(xdbAtom.atom instanceof xdbAtom.AtomFromFile), "the prototype is not its own instance");
});

test("reading an argument that was not passed raises; extra arguments are ignored", function () {
	assertThrows(function () { xdbAtom.signatureIO.parse(); }, /parse/);
	assertEqual(xdbAtom.signatureIO.parse("RAW@", "XML@", 3), xdbAtom.signatureIO.parse("RAW@"));
});

test("a host function used on the wrong receiver raises the engine error", function () {
	var anError = assertThrows(function () { xdbAtom.atom.getSize.call({}); });
	assert(anError instanceof Error);
	assertEqual(typeof anError.code, "number");
	assertThrows(function () { xdbAtom.atom.swap.call({}, {}); });
});

// Each constructor makes its block before it hands it to the receiver. On a receiver that is not a
// host object the hand-over is refused and the block must be released (the sanitizer run reports
// it otherwise); the constructors that keep failures from their caller return normally instead.
test("a host constructor called on a plain object raises and keeps nothing", function () {
	var aFile = Object.create(xdbAtom.atomFile);
	aFile.create(scratchPath("atoms"));
	new xdb.RawAtom(new Chunk(1000), 1).write(aFile);
	// [constructor, arguments, whether the failure reaches the caller]
	var cases = [
		["RawAtom", xdb.RawAtom, [new Chunk(1000)], true],
		["XmlAtom", xdb.XmlAtom, [{ title: "x".repeat(1000) }], true],
		["AtomFromFile", xdbAtom.AtomFromFile, [aFile], true],
		["DefaultPage", xdbBtree.DefaultPage, [0, 1024], true],
		["StringPage", xdbBtree.StringPage, [0, 1024, 0, 0, 16], true],
		["OverflowPage", xdbBtree.OverflowPage, [0, 1024, 0], true],
		["SortingArray", xdbBtree.SortingArray, [1000], false],
		["_Content", xdb.result._Content, [1000], true],
		["_Result", xdb.result._Result, [8000], true],
		["_Bitmap", xdb.result._Bitmap, [8000, scratchPath("bitmap")], true],
	];
	cases.forEach(function (c) {
		for (var i = 0; i < 3; i++) {
			aFile.setOffset(0);
			var aReceiver = {};
			if (c[3]) {
				assertThrows(function () { c[1].apply(aReceiver, c[2]); }, /not a host object/, c[0]);
			} else {
				c[1].apply(aReceiver, c[2]);
			}
			assertDeepEqual(Object.keys(aReceiver), [], c[0] + ": the receiver is unchanged");
		}
	});
	aFile.close();
});
