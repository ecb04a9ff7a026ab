// Records of the durability test: an object kind with one key method, and data records.
var Entry = function (theValue) {
	this.s = theValue;
};
Entry.prototype = {
	byS: function (theID, theTarget) { theTarget.handle(this.s, theID); }
};
var entryGrammar = new XML.Grammar("urn:test:durability");
entryGrammar.add("entry", Entry.prototype);

// The text a record stands for in the log: "o:" + value for objects, "d:" + text for data.
function describe(theRecord) {
	if (theRecord === undefined)
		return "-";
	if (theRecord instanceof Chunk)
		return "d:" + theRecord.toString();
	return "o:" + theRecord.s;
}

function makeRecord(theDescription) {
	return theDescription.charAt(0) == "d" ? new Chunk(theDescription.substring(2))
		: new Entry(theDescription.substring(2));
}

// Opens the database at thePath (creating it when missing) with the key index declared.
function openDatabase(thePath) {
	var db = new xdb.Database();
	db.setGrammars([entryGrammar], 0);
	if (db.exist(thePath))
		db.open(thePath);
	else
		db.create(thePath);
	if (!db.indexes.hasIndex("byS"))
		db.createIndex("byS", xdb.caseSensitive);
	return db;
}
