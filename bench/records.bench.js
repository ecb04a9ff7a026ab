// Cost of one record's XML form: nuv-run bench/records.bench.js [COUNT]
// Serializes and parses COUNT records, through XML.serialize and XML.parse and through record atoms of eight properties (six strings, an integer, a number; the
// shape of the side-by-side benchmark's records) as the database does, a registered prototype
// among them, and prints microseconds of processor time of the script thread per record.
var kCount = Number(Nuv.argv[0]) || 100000;

function Package() {}
Package.prototype = { byName: function (theID, theIndex) { theIndex.handle(this.name, theID); } };
var grammar = new XML.Grammar("urn:bench:records").add("package", Package.prototype);

function threadSeconds() {
	return Number(FileSystem.readChunk("/proc/self/schedstat").toString().split(" ")[0]) / 1e9;
}
function make(i, thePrototype) {
	var aRecord = thePrototype ? Object.create(thePrototype) : {};
	aRecord.name = "libpackage" + i;
	aRecord.version = "2.36-9+deb12u" + (i % 13);
	aRecord.architecture = "amd64";
	aRecord.section = i % 3 ? "libs" : "utils";
	aRecord.maintainer = "Debian Maintainers <maintainers@lists.debian.org>";
	aRecord.summary = "shared library for package number " + i + " & friends";
	aRecord.size = 1000 + i % 5000;
	aRecord.weight = (1000 + i % 5000) / 1024 * 1.0371;
	return aRecord;
}
function phase(theName, theFunction) {
	var aStart = threadSeconds();
	var aCheck = theFunction();
	var aMicros = (threadSeconds() - aStart) * 1e6 / kCount;
	Nuv.print(theName + ": " + aMicros.toFixed(2) + " µs per record (check " + aCheck + ")\n");
}

[["plain object", null], ["registered prototype", Package.prototype]].forEach(function (theKind) {
	var aRecords = [];
	for (var i = 0; i < kCount; i++) aRecords.push(make(i, theKind[1]));
	var aTexts = new Array(kCount);
	phase("serialize, " + theKind[0], function () {
		var aBytes = 0;
		for (var i = 0; i < kCount; i++) {
			aTexts[i] = XML.serialize(aRecords[i]);
			aBytes += aTexts[i].length;
		}
		return aBytes;
	});
	phase("record atom (serialize into the atom), " + theKind[0], function () {
		var aSize = 0;
		for (var i = 0; i < kCount; i++) aSize += new xdb.XmlAtom(aRecords[i], i + 1).getSize();
		return aSize;
	});
	var anAtoms = aRecords.map(function (theRecord, i) { return new xdb.XmlAtom(theRecord, i + 1); });
	var aDatabase = { grammars: [grammar], grammarFlag: 0 };
	phase("record atom (parse from the atom), " + theKind[0], function () {
		var aSizes = 0;
		for (var i = 0; i < kCount; i++) aSizes += anAtoms[i].makeObject(aDatabase).size;
		return aSizes;
	});
	phase("parse, " + theKind[0], function () {
		var aSizes = 0;
		for (var i = 0; i < kCount; i++) aSizes += XML.parse(aTexts[i], [grammar]).size;
		return aSizes;
	});
});
