// Atoms and atom files. Host functions come from the global "@" filled by the extension's build
// callback, each under the path where it is stored here ("xdbAtom.atom.getSize").
(function (host) {
	xdbAtom.signatureIO = {
		parse: host["xdbAtom.signatureIO.parse"],
		serialize: host["xdbAtom.signatureIO.serialize"]
	};

	// Fixed part of a record atom: header and identifier.
	xdbAtom.atomSize = 12;

	var atom = xdbAtom.atom = host["xdbAtom.atom"];
	atom.type = xdbAtom.signatureIO.parse("????");
	atom.getID = host["xdbAtom.atom.getID"];
	atom.getSize = host["xdbAtom.atom.getSize"];
	atom.getType = host["xdbAtom.atom.getType"];
	atom.read = host["xdbAtom.atom.read"];
	atom.setID = host["xdbAtom.atom.setID"];
	atom.setSize = host["xdbAtom.atom.setSize"];
	atom.setType = host["xdbAtom.atom.setType"];
	atom.swap = host["xdbAtom.atom.swap"];
	atom.write = host["xdbAtom.atom.write"];

	xdbAtom.AtomFromFile = host["xdbAtom.AtomFromFile"];
	xdbAtom.AtomFromFile.prototype = atom;

	var atomFile = xdbAtom.atomFile = {};
	atomFile.close = host["xdbAtom.atomFile.close"];
	atomFile.create = host["xdbAtom.atomFile.create"];
	atomFile.deleteFile = host["xdbAtom.atomFile.deleteFile"];
	atomFile.getOffset = host["xdbAtom.atomFile.getOffset"];
	atomFile.getSize = host["xdbAtom.atomFile.getSize"];
	atomFile.open = host["xdbAtom.atomFile.open"];
	atomFile.readAtom = host["xdbAtom.atomFile.readAtom"];
	atomFile.readData = host["xdbAtom.atomFile.readData"];
	atomFile.readDataAt = host["xdbAtom.atomFile.readDataAt"];
	atomFile.readMolecule = host["xdbAtom.atomFile.readMolecule"];
	atomFile.readMoleculeSignature = host["xdbAtom.atomFile.readMoleculeSignature"];
	atomFile.setOffset = host["xdbAtom.atomFile.setOffset"];
	atomFile.sizeMolecule = host["xdbAtom.atomFile.sizeMolecule"];
	atomFile.truncate = host["xdbAtom.atomFile.truncate"];
	atomFile.writeAtom = host["xdbAtom.atomFile.writeAtom"];
	atomFile.writeData = host["xdbAtom.atomFile.writeData"];
	atomFile.writeDataAt = host["xdbAtom.atomFile.writeDataAt"];
	atomFile.writeMolecule = host["xdbAtom.atomFile.writeMolecule"];
	// The methods the host functions compare with a file's own: while a file's readData, writeData,
	// getOffset, setOffset or writeAtom is the one kept here, its work is done without a call into
	// script.
	["readData", "writeData", "getOffset", "setOffset", "writeAtom"].forEach(function (aName) {
		Object.defineProperty(atomFile, "_own" + aName[0].toUpperCase() + aName.substring(1), { value: atomFile[aName] });
	});
	atomFile.testMolecule = function (theOffset) {
		if (this.getOffset() != theOffset)
			throw new Error("atomFile: bad offset!");
	};
	xdbAtom.AtomFile = function () {};
	xdbAtom.AtomFile.prototype = atomFile;

})(this["@"]);
