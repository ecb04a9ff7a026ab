// Atoms and atom files. Host functions come from the global "@" filled by the extension's build
// callback; element i is the host table's entry i (absent for entries not built).
(function (host) {
	xdbAtom.signatureIO = {
		parse: host[0],
		serialize: host[1]
	};

	// Fixed part of a record atom: header and identifier.
	xdbAtom.atomSize = 12;

	var atom = xdbAtom.atom = host[2];
	atom.type = xdbAtom.signatureIO.parse("????");
	atom.getID = host[3];
	atom.getSize = host[4];
	atom.getType = host[5];
	atom.read = host[6];
	atom.setID = host[7];
	atom.setSize = host[8];
	atom.setType = host[9];
	atom.swap = host[10];
	atom.write = host[11];

	xdbAtom.AtomFromFile = host[12];
	xdbAtom.AtomFromFile.prototype = atom;

	var atomFile = xdbAtom.atomFile = {};
	atomFile.close = host[13];
	atomFile.create = host[14];
	atomFile.deleteFile = host[15];
	atomFile.getOffset = host[16];
	atomFile.getSize = host[17];
	atomFile.open = host[18];
	atomFile.readAtom = host[19];
	atomFile.readData = host[20];
	atomFile.readDataAt = host[21];
	atomFile.readMolecule = host[22];
	atomFile.readMoleculeSignature = host[23];
	atomFile.setOffset = host[24];
	atomFile.sizeMolecule = host[25];
	atomFile.truncate = host[26];
	atomFile.writeAtom = host[27];
	atomFile.writeData = host[28];
	atomFile.writeDataAt = host[29];
	atomFile.writeMolecule = host[30];
	atomFile.testMolecule = function (theOffset) {
		if (this.getOffset() != theOffset)
			throw new Error("atomFile: bad offset!");
	};
	xdbAtom.AtomFile = function () {};
	xdbAtom.AtomFile.prototype = atomFile;

})(this["@"]);
