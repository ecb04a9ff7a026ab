// Record atoms: one record of the database as one atom of the data molecule. A raw record holds a
// Chunk's bytes, an XML record the XML text of a script object; the compressed kinds are declared
// and refuse every use.
(function (host) {
	var signature = xdbAtom.signatureIO;

	function defineRecordKind(theName, theType, isData, theMakeObject, theConstructor) {
		var aKind = xdb[theName] = Object.create(xdbAtom.atom);
		aKind.type = signature.parse(theType);
		aKind.isData = isData ? function () { return true; } : function () { return false; };
		aKind.makeObject = theMakeObject;
		theConstructor.prototype = aKind;
		return aKind;
	}

	defineRecordKind("rawAtom", "RAW@", true, host["xdb.rawAtom.makeObject"], xdb.RawAtom = host["xdb.RawAtom"]);
	defineRecordKind("rawZAtom", "RAW#", true, host["xdb.rawZAtom.makeObject"], xdb.RawZAtom = host["xdb.RawZAtom"]);
	defineRecordKind("xmlAtom", "XML@", false, host["xdb.xmlAtom.makeObject"], xdb.XmlAtom = host["xdb.XmlAtom"]);
	defineRecordKind("xmlZAtom", "XML#", false, host["xdb.xmlZAtom.makeObject"], xdb.XmlZAtom = host["xdb.XmlZAtom"]);
})(this["@"]);
