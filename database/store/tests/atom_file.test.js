// xdbAtom.atomFile: opening and closing, positions, raw data, atoms and molecules.

var ENOENT = 2, EIO = 5, EBADF = 9, EINVAL = 22;
var code = xdbAtom.signatureIO.parse;

function atomBytes(size, type, payload) {
	var bytes = [size >>> 24, (size >>> 16) & 255, (size >>> 8) & 255, size & 255];
	for (var i = 0; i < 4; i++)
		bytes.push(type.charCodeAt(i));
	return bytes.concat(payload || []);
}

function pathWith(bytes) {
	var aPath = scratchPath("file");
	FileSystem.writeChunk(aPath, new Uint8Array(bytes));
	return aPath;
}

function openFile(thePath) {
	var aFile = new xdbAtom.AtomFile();
	aFile.open(thePath);
	return aFile;
}

function createFile(thePath) {
	var aFile = new xdbAtom.AtomFile();
	aFile.create(thePath || scratchPath("file"));
	return aFile;
}

function fileBytes(thePath) { return bytesOf(FileSystem.readChunk(thePath)); }

// A native block of `size` bytes for readData and writeData: the block of an atom, whose words 0
// and 1 (host order) are `size` and the code of `type`. Returns { atom, address }.
function buffer(size, type, payload) {
	var aFile = openFile(pathWith(atomBytes(size, type || "BUF@", payload || new Array(size - 8).fill(0))));
	var anAtom = new xdbAtom.AtomFromFile(aFile);
	aFile.close();
	var anAddress;
	anAtom.write({ writeAtom: function (theAddress) { anAddress = theAddress; } });
	return { atom: anAtom, address: anAddress };
}

// The first `count` bytes of a buffer.
function bufferBytes(theBuffer, count) {
	var aFile = createFile();
	aFile.writeData(theBuffer.address, count);
	aFile.close();
	return fileBytes(aFile.filename);
}

function assertEngineError(theFunction, theCode) {
	var anError = assertThrows(theFunction);
	assert(anError instanceof Error, "an Error");
	assertEqual(anError.code, theCode, "error code");
	return anError;
}

// --- Opening and closing ---------------------------------------------------------------------

test("create records refnum and filename and empties an existing file", function () {
	var aPath = pathWith([1, 2, 3]);
	var aFile = new xdbAtom.AtomFile();
	assert(!("refnum" in aFile), "no refnum before open");
	aFile.create(aPath);
	assertEqual(typeof aFile.refnum, "number");
	assert(aFile.refnum > 0, "an open file");
	assertEqual(aFile.filename, aPath);
	assertEqual(aFile.getSize(), 0);
	aFile.close();
	assertEqual(aFile.refnum, 0);
	assertEqual(FileSystem.getFileInfo(aPath).size, 0);
});

test("open keeps the content, accepts a second argument, and never creates", function () {
	var aPath = pathWith([1, 2, 3]);
	var aFile = new xdbAtom.AtomFile();
	aFile.open(aPath, 1);
	assertEqual(aFile.getSize(), 3);
	aFile.close();

	var aMissing = scratchPath("missing");
	var aFresh = new xdbAtom.AtomFile();
	var anError = assertEngineError(function () { aFresh.open(aMissing); }, ENOENT);
	assert(/open/.test(anError.message), "the message names the host function: " + anError.message);
	assertEqual(FileSystem.getFileInfo(aMissing), undefined);
	assert(!("refnum" in aFresh), "no refnum after a failed open");
	aFresh.close();  // never opened: nothing happens
	assert(!("refnum" in aFresh), "close adds nothing");
});

test("close twice closes once; a closed file refuses further use", function () {
	var aBuffer = buffer(12, "RAW@");
	var aFile = createFile();
	var aHandle = aFile.refnum;
	aFile.close();
	var aSecond = createFile();  // the system hands out the lowest free reference: the same one
	assertEqual(aSecond.refnum, aHandle);
	aFile.close();
	assertEqual(aFile.refnum, 0);
	aSecond.writeData(aBuffer.address, 12);
	assertEqual(aSecond.getSize(), 12, "the second file is still open");
	assertEngineError(function () { aFile.getOffset(); }, EBADF);
	assertEngineError(function () { aFile.writeData(aBuffer.address, 12); }, EBADF);
	aSecond.close();
});

test("deleteFile removes the file by its filename", function () {
	var aFile = createFile();
	aFile.close();
	aFile.deleteFile();
	assertEqual(FileSystem.getFileInfo(aFile.filename), undefined);
	assertEngineError(function () { aFile.deleteFile(); }, ENOENT);
});

// --- Positions -------------------------------------------------------------------------------

test("getSize moves to the end, so writeData appends", function () {
	var aPath = pathWith([1, 2, 3, 4, 5]);
	var aFile = openFile(aPath);
	assertEqual(aFile.getOffset(), 0);
	assertEqual(aFile.getSize(), 5);
	assertEqual(aFile.getOffset(), 5);
	aFile.writeData(buffer(9, "RAW@", [7]).address, 9);
	aFile.close();
	// The block's header words are in host order (little-endian here): writeData copies bytes.
	assertDeepEqual(fileBytes(aPath), [1, 2, 3, 4, 5, 9, 0, 0, 0, 0x40, 0x57, 0x41, 0x52, 7]);
});

// A failed seek raises: the read or write after it would otherwise land at the old position.
test("setOffset beyond the end grows the file; a negative offset raises and changes nothing", function () {
	var aFile = createFile();
	aFile.setOffset(100);
	assertEqual(aFile.getOffset(), 100);
	assertEqual(FileSystem.getFileInfo(aFile.filename).size, 100);
	aFile.setOffset(40);
	assertEngineError(function () { aFile.setOffset(-1); }, EINVAL);
	assertEqual(aFile.getOffset(), 40, "a failed seek leaves the position");
	assertEngineError(function () { aFile.setOffset(-2147483648); }, EINVAL);
	assertEqual(aFile.getOffset(), 40);
	assertEqual(aFile.getSize(), 100);
	aFile.close();
	assertDeepEqual(fileBytes(aFile.filename), new Array(100).fill(0));
});

test("truncate sets the length and leaves the position there", function () {
	var aPath = pathWith([1, 2, 3, 4, 5, 6, 7, 8]);
	var aFile = openFile(aPath);
	aFile.truncate(3);
	assertEqual(aFile.getOffset(), 3);
	aFile.truncate(6);
	assertEqual(aFile.getOffset(), 6);
	assertEngineError(function () { aFile.truncate(-1); }, EINVAL);
	aFile.close();
	assertDeepEqual(fileBytes(aPath), [1, 2, 3, 0, 0, 0]);
});

// --- Raw data --------------------------------------------------------------------------------

test("readData and writeData move bytes between a buffer and the position", function () {
	var aPath = pathWith([10, 11, 12, 13, 14, 15, 16, 17, 18, 19]);
	var aFile = openFile(aPath);
	var aBuffer = buffer(16);
	aFile.setOffset(2);
	aFile.readData(aBuffer.address, 6);
	assertEqual(aFile.getOffset(), 8);
	assertDeepEqual(bufferBytes(aBuffer, 6), [12, 13, 14, 15, 16, 17]);
	aFile.readData(aBuffer.address, 0);
	assertEqual(aFile.getOffset(), 8, "reading nothing moves nothing");
	aFile.setOffset(0);
	aFile.writeData(aBuffer.address, 3);
	aFile.close();
	assertDeepEqual(fileBytes(aPath), [12, 13, 14, 13, 14, 15, 16, 17, 18, 19]);
});

test("readDataAt and writeDataAt seek first; a failed seek raises and transfers nothing", function () {
	var aPath = pathWith([0, 1, 2, 3, 4, 5, 6, 7]);
	var aFile = openFile(aPath);
	var aBuffer = buffer(16);
	aFile.readDataAt(aBuffer.address, 2, 5);
	assertDeepEqual(bufferBytes(aBuffer, 2), [5, 6]);
	assertEqual(aFile.getOffset(), 7);
	aFile.writeDataAt(aBuffer.address, 2, 0);
	assertEqual(aFile.getOffset(), 2);
	assertEngineError(function () { aFile.writeDataAt(aBuffer.address, 1, -4); }, EINVAL);
	assertEngineError(function () { aFile.readDataAt(aBuffer.address, 1, -1); }, EINVAL);
	assertDeepEqual(bufferBytes(aBuffer, 2), [5, 6], "nothing read");
	assertEqual(aFile.getOffset(), 2);
	aFile.writeDataAt(aBuffer.address, 2, 10);  // beyond the end: grows
	aFile.close();
	assertDeepEqual(fileBytes(aPath), [5, 6, 2, 3, 4, 5, 6, 7, 0, 0, 5, 6]);
});

test("a short read raises the error; a negative count is refused", function () {
	var aFile = openFile(pathWith([1, 2, 3]));
	var aBuffer = buffer(16);
	assertEngineError(function () { aFile.readData(aBuffer.address, 4); }, EIO);
	assertEngineError(function () { aFile.readDataAt(aBuffer.address, 1, 3); }, EIO);
	assertEngineError(function () { aFile.readData(aBuffer.address, -1); }, EINVAL);
	assertEngineError(function () { aFile.writeData(aBuffer.address, -1); }, EINVAL);
	aFile.close();
});

// --- Atoms -----------------------------------------------------------------------------------

test("writeAtom writes size bytes with a big-endian header and leaves the header converted", function () {
	var aBuffer = buffer(12, "RAW@", [1, 2, 3, 4]);
	var aFile = createFile();
	aFile.writeAtom(aBuffer.address);
	assertEqual(aFile.getOffset(), 12);
	aFile.close();
	assertDeepEqual(fileBytes(aFile.filename), atomBytes(12, "RAW@", [1, 2, 3, 4]));
	assertDeepEqual(bufferBytes(aBuffer, 12), atomBytes(12, "RAW@", [1, 2, 3, 4]));
});

test("readAtom reads an atom that fits the buffer and has the expected type", function () {
	var aFile = openFile(pathWith(atomBytes(12, "RAW@", [1, 2, 3, 4]).concat(atomBytes(9, "XML@", [5]))));
	var aBuffer = buffer(16, "RAW@");
	aFile.readAtom(aBuffer.address);
	assertEqual(aFile.getOffset(), 12);
	assertEqual(aBuffer.atom.getSize(), 12, "word 0 becomes the atom's size");
	assertEqual(aBuffer.atom.getType(), code("RAW@"));
	assertEqual(aBuffer.atom.getID(), 0x04030201);
	aFile.close();
});

test("readAtom refuses an atom too large, of another type, or not whole, leaving the buffer", function () {
	var cases = [
		["larger than the buffer", atomBytes(20, "RAW@", new Array(12).fill(1))],
		["another type", atomBytes(12, "XML@", [1, 2, 3, 4])],
		["size below a header", atomBytes(4, "RAW@", [1, 2, 3, 4])],
		["beyond the end of the file", atomBytes(16, "RAW@", [1, 2, 3, 4])]
	];
	cases.forEach(function (aCase) {
		var aFile = openFile(pathWith(aCase[1]));
		var aBuffer = buffer(16, "RAW@", [9, 9, 9, 9, 9, 9, 9, 9]);
		assertEngineError(function () { aFile.readAtom(aBuffer.address); }, EINVAL);
		assertEqual(aBuffer.atom.getSize(), 16, aCase[0]);
		assertEqual(aBuffer.atom.getID(), 0x09090909, aCase[0]);
		aFile.close();
	});
});

test("AtomFromFile, readAtom and writeAtom round trip a file of atoms", function () {
	var aBytes = atomBytes(9, "RAW@", [1]).concat(atomBytes(14, "XML@", [2, 3, 4, 5, 6, 7]), atomBytes(8, "@@@@"));
	var aSource = openFile(pathWith(aBytes));
	var aCopy = createFile();
	while (aSource.getOffset() < aBytes.length)
		new xdbAtom.AtomFromFile(aSource).write(aCopy);
	aSource.close();
	aCopy.close();
	assertDeepEqual(fileBytes(aCopy.filename), aBytes);
});

// --- Molecules -------------------------------------------------------------------------------

// A "DAT*" molecule at offset 0 holding three atoms of 10 bytes.
var kMolecule = atomBytes(38, "DAT*").concat(
	atomBytes(10, "RAW@", [1, 2]), atomBytes(10, "XML@", [3, 4]), atomBytes(10, "@@@@", [5, 6]));

function writeExampleMolecule(theFile) {
	var aStart = theFile.writeMolecule(code("DAT*"));
	buffer(10, "RAW@", [1, 2]).atom.write(theFile);
	buffer(10, "XML@", [3, 4]).atom.write(theFile);
	buffer(10, "@@@@", [5, 6]).atom.write(theFile);
	theFile.sizeMolecule(aStart);
	return aStart;
}

test("writeMolecule and sizeMolecule write the molecule with its patched size", function () {
	var aFile = createFile();
	assertEqual(writeExampleMolecule(aFile), 0);
	assertEqual(aFile.getOffset(), 38);
	aFile.close();
	assertDeepEqual(fileBytes(aFile.filename), kMolecule);
});

test("readMolecule enters the molecule; readMoleculeSignature peeks at the next type", function () {
	var aFile = openFile(pathWith(kMolecule));
	assertEqual(aFile.readMolecule(code("DAT*")), 38);
	assertEqual(aFile.getOffset(), 8);
	aFile.testMolecule(8);
	assertThrows(function () { aFile.testMolecule(9); }, /^atomFile: bad offset!$/);
	assertEqual(aFile.readMoleculeSignature(), code("RAW@"));
	assertEqual(aFile.getOffset(), 8);
	var aTypes = [];
	while (aFile.getOffset() < 38)
		aTypes.push(xdbAtom.signatureIO.serialize(new xdbAtom.AtomFromFile(aFile).getType()));
	assertDeepEqual(aTypes, ["RAW@", "XML@", "@@@@"]);
	aFile.setOffset(0);
	assertEngineError(function () { aFile.readMolecule(code("2DX*")); }, EINVAL);
	aFile.close();
});

test("molecules nest and may start anywhere", function () {
	var aFile = createFile();
	aFile.writeData(buffer(9, "PAD@", [0]).address, 3);
	var anOuter = aFile.writeMolecule(code("2DX*"));
	var anInner = aFile.writeMolecule(code("DAT*"));
	buffer(9, "RAW@", [7]).atom.write(aFile);
	aFile.sizeMolecule(anInner);
	buffer(8, "@@@@").atom.write(aFile);
	aFile.sizeMolecule(anOuter);
	assertDeepEqual([anOuter, anInner, aFile.getOffset()], [3, 11, 36]);

	aFile.setOffset(3);
	assertEqual(aFile.readMolecule(code("2DX*")), 36);
	assertEqual(aFile.readMolecule(code("DAT*")), 28);
	aFile.close();
	assertDeepEqual(fileBytes(aFile.filename).slice(3),
		atomBytes(33, "2DX*").concat(atomBytes(17, "DAT*"), atomBytes(9, "RAW@", [7]), atomBytes(8, "@@@@")));
});

test("a molecule header claiming less than a header is refused", function () {
	var aFile = openFile(pathWith(atomBytes(4, "DAT*")));
	assertEngineError(function () { aFile.readMolecule(code("DAT*")); }, EINVAL);
	aFile.close();
});

test("molecule and atom methods reach the file through its methods, by name", function () {
	var aFile = createFile();
	var aLog = [];
	var aWrapper = Object.create(aFile);
	["getOffset", "setOffset", "readData", "writeData"].forEach(function (aName) {
		aWrapper[aName] = function () {
			aLog.push(aName + "(" + (aName.indexOf("Data") > 0 ? arguments[1] : Array.from(arguments).join()) + ")");
			return xdbAtom.atomFile[aName].apply(this, arguments);
		};
	});
	writeExampleMolecule(aWrapper);
	assertDeepEqual(aLog, ["getOffset()", "writeData(8)", "writeData(10)", "writeData(10)", "writeData(10)",
		"getOffset()", "setOffset(0)", "writeData(4)", "setOffset(38)"]);
	aLog.length = 0;
	aWrapper.setOffset(0);
	aLog.length = 0;
	aWrapper.readMolecule(code("DAT*"));
	aWrapper.readMoleculeSignature();
	aWrapper.readAtom(buffer(16, "RAW@").address);
	assertDeepEqual(aLog, ["getOffset()", "readData(8)",
		"getOffset()", "readData(8)", "setOffset(8)",
		"readData(8)", "readData(2)"]);
	aFile.close();
	assertDeepEqual(fileBytes(aFile.filename), kMolecule);
});
