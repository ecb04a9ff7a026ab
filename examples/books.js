// The database from an application's side: nuv-run examples/books.js [BASE-PATH]
// Creates a database, declares indexes through record key methods, inserts, searches, combines,
// sorts, iterates, updates, deletes, compacts and closes.

// A record kind. Its key methods report the keys that the indexes of the same name hold.
function Book(title, year, price, tags) {
	this.title = title;
	this.year = year;
	this.price = price;
	this.tags = tags;
}
Book.prototype = {
	byTitle: function (theID, theIndex) { theIndex.handle(this.title, theID); },
	byYear: function (theID, theIndex) { theIndex.handle(this.year, theID); },
	byPrice: function (theID, theIndex) { theIndex.handle(this.price, theID); },
	byTag: function (theID, theIndex) {
		this.tags.forEach(function (aTag) { theIndex.handle(aTag, theID); });
	},
	// Not declared as an index: searching by it scans every record.
	decade: function (theID, theIndex) { theIndex.handle(Math.floor(this.year / 10) * 10, theID); }
};

// Records are stored as XML; registering the prototype in a grammar gives records read back
// their methods again, which the indexes need on update, delete and rebuild.
var books = new XML.Grammar("urn:example:books").add("book", Book.prototype);

var path = Nuv.argv[0] || "/tmp/books";
var db = new xdb.Database();
db.setGrammars([books], 0);
if (db.exist(path))
	db.open(path);               // repairs a damaged trailer or index on the way
else
	db.create(path);             // path.xdb, path.xdi

db.createIndex("byTitle");                       // strings, case ignored
db.createIndex("byYear", xdb.integerIndex);
db.createIndex("byPrice", xdb.numberIndex);
db.createIndex("byTag", xdb.defaultIndex);       // several keys per record

var hobbit = db.insertRecord(new Book("The Hobbit", 1937, 12.5, ["fantasy", "dragons"]));
var dune = db.insertRecord(new Book("Dune", 1965, 9.99, ["sf", "desert"]));
var emma = db.insertRecord(new Book("Emma", 1815, 5, ["romance"]));
var cover = db.insertRecord(new Chunk("raw bytes: a data record"));

function titles(theResult) {
	var aTitles = [];
	theResult.eachRecordUp(function (theID, theRecord) { aTitles.push(theRecord.title); });
	return aTitles.join(", ");
}

trace("exact:      " + titles(db.search("byTitle", "the hobbit")) + "\n");
trace("prefix:     " + titles(db.partialSearch("byTitle", "du")) + "\n");
trace("pattern:    " + titles(db.search("byTitle", /m+a$/)) + "\n");
trace("predicate:  " + titles(db.search("byYear", function (y) { return y < 1950; })) + "\n");
trace("tag:        " + titles(db.search("byTag", "sf")) + "\n");
trace("full scan:  " + titles(db.search("decade", 1930)) + "\n");

var old = db.search("byYear", function (y) { return y < 1950; });
var cheap = db.search("byPrice", function (p) { return p < 10; });
trace("and:        " + titles(old.and(cheap)) + "\n");
trace("or:         " + titles(old.or(cheap)) + "\n");
trace("not:        " + titles(cheap.not().and(db.search("byTag"))) + "\n");

var all = db.search("byTag");                    // every record that has tags
all.sort({ by: "byPrice", order: xdb.descending }, "byTitle");
trace("by price:   " + titles(all) + "\n");

db.updateRecord(dune, new Book("Dune", 1965, 7.5, ["sf", "classic"]));
trace("updated:    " + db.search("byTag", "classic").count() + " classic\n");
db.deleteRecord(emma);
trace("deleted:    " + db.count() + " records, " + db.count("byTag", true) + " distinct tags\n");
trace("data:       " + db.getRecord(cover).toString() + "\n");
db.compact();                                    // rewrites the records without free space
db.close();
