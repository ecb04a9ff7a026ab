// Writes a small file of atoms and molecules with xdbAtom.atomFile, then reads it back and shows
// what it holds: every atom's type, size and offset, with molecules indented by nesting.
//
//   nuv-run examples/atoms.js PATH
var io = xdbAtom.signatureIO;
var thePath = Nuv.argv[0];
if (!thePath)
	throw new Error("usage: nuv-run examples/atoms.js PATH");

// An atom in memory, loaded from its bytes as a file would hold them: size and type big-endian,
// then the payload (here text).
function makeAtom(theType, theText) {
	var aPayload = new Uint8Array(new Chunk(theText).toArrayBuffer());
	var aSize = 8 + aPayload.length;
	var aBytes = new Uint8Array(aSize);
	new DataView(aBytes.buffer).setUint32(0, aSize);
	new DataView(aBytes.buffer).setInt32(4, io.parse(theType));
	aBytes.set(aPayload, 8);
	var aScratch = thePath + ".atom";
	FileSystem.writeChunk(aScratch, aBytes);
	var aFile = new xdbAtom.AtomFile();
	aFile.open(aScratch);
	var anAtom = new xdbAtom.AtomFromFile(aFile);
	aFile.close();
	aFile.deleteFile();
	return anAtom;
}

// --- Writing ---------------------------------------------------------------------------------

var aFile = new xdbAtom.AtomFile();
aFile.create(thePath);
var aData = aFile.writeMolecule(io.parse("DAT*"));
makeAtom("RAW@", "\u0001\u0000\u0000\u0000first record").write(aFile);
makeAtom("XML@", "\u0002\u0000\u0000\u0000<book title=\"Atoms\"/>").write(aFile);
var anIndexes = aFile.writeMolecule(io.parse("2DX*"));
makeAtom("2DX@", "title").write(aFile);
makeAtom("2DX@", "author").write(aFile);
aFile.sizeMolecule(anIndexes);
makeAtom("@@@@", "free").write(aFile);
aFile.sizeMolecule(aData);
makeAtom("XDB@", "head").write(aFile);
aFile.close();

// --- Reading back ----------------------------------------------------------------------------

var aBytes = new Uint8Array(FileSystem.readChunk(thePath).toArrayBuffer());

// The payload of the atom at `theOffset` as text, from `theSkip` bytes into the payload.
function payloadText(theOffset, theSize, theSkip) {
	return JSON.stringify(new Chunk(aBytes.slice(theOffset + 8 + theSkip, theOffset + theSize)).toString());
}

function show(theDepth, theOffset, theType, theSize, theRest) {
	trace(new Array(theDepth + 1).join("    ") + "@" + theOffset + " " + theType + " " + theSize +
		" bytes" + (theRest ? ": " + theRest : "") + "\n");
}

// Shows the atoms between the position and `theEnd`; a type ending in "*" is a molecule.
function walk(theFile, theEnd, theDepth) {
	var aCount = 0;
	while (theFile.getOffset() < theEnd) {
		var anOffset = theFile.getOffset();
		var aType = io.serialize(theFile.readMoleculeSignature());
		if (aType.charAt(3) == "*") {
			var anEnd = theFile.readMolecule(io.parse(aType));
			show(theDepth, anOffset, aType, anEnd - anOffset, "molecule");
			walk(theFile, anEnd, theDepth + 1);
			theFile.testMolecule(anEnd);
		} else {
			var anAtom = new xdbAtom.AtomFromFile(theFile);
			var aSize = anAtom.getSize();
			// Record atoms begin with their identifier, in the writing platform's order.
			var aRecord = aType == "RAW@" || aType == "XML@";
			show(theDepth, anOffset, io.serialize(anAtom.getType()), aSize,
				(aRecord ? "record " + anAtom.getID() + ", " : "") + payloadText(anOffset, aSize, aRecord ? 4 : 0));
		}
		aCount++;
	}
	return aCount;
}

var aReader = new xdbAtom.AtomFile();
aReader.open(thePath);
var aLength = aReader.getSize();
trace(thePath + ": " + aLength + " bytes\n");
aReader.setOffset(0);
var aCount = walk(aReader, aLength, 0);
aReader.close();
trace(aCount + " atoms at the top level\n");
