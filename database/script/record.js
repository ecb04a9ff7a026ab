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

	defineRecordKind("rawAtom", "RAW@", true, host[68], xdb.RawAtom = host[69]);
	defineRecordKind("rawZAtom", "RAW#", true, host[70], xdb.RawZAtom = host[71]);
	defineRecordKind("xmlAtom", "XML@", false, host[72], xdb.XmlAtom = host[73]);
	defineRecordKind("xmlZAtom", "XML#", false, host[74], xdb.XmlZAtom = host[75]);
})(this["@"]);
