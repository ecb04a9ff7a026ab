// What the library window's page waits for on a large catalogue: a search with its sort, and one
// page of rows. Builds a catalogue of N documents (default 20,000) in a temporary folder, then
// times the window's published functions (no display needed).
//   nuv-run bench/library_window.bench.js [N]
var source = Nuv.getenv("NUV_SOURCE_DIR") || FileSystem.getCurrentDirectory();
Nuv.include(source + "/apps/library/text.js");
Nuv.include(source + "/apps/library/catalogue.js");
Nuv.include(source + "/apps/library/window/window.js");

var count = Number(Nuv.argv[0]) || 20000;
var folder = "/tmp/bench-library-window-" + Date.now();
FileSystem.makeDirectory(folder);
var sample = folder + "/sample.txt";
FileSystem.writeChunk(sample, new Chunk("sample\n"));

var catalogue = new Catalogue(folder + "/catalogue");
var kWords = ["report", "notes", "letter", "manual", "copyright", "readme", "hobbit", "debian"];
var started = Date.now();
for (var i = 0; i < count; i++) {
	var d = new Catalogue.Document(sample, FileSystem.getFileInfo(sample), new Chunk("sample\n"));
	d.path = folder + "/doc" + i + "." + ["txt", "md", "html"][i % 3];
	d.type = ["txt", "md", "html"][i % 3];
	d.title = kWords[i % kWords.length] + " " + kWords[(i * 7) % kWords.length] + " " + i;
	d.words = Text.wordsOf(d.title);
	d.size = (i * 7919) % 100000;
	d.modified = 1.6e12 + i * 1000;
	catalogue.db.insertRecord(d);
}
catalogue.db.flush();
Nuv.print("catalogue of " + count + " documents built in " + ((Date.now() - started) / 1000).toFixed(1) + " s\n");

var session = new LibraryWindow.Session(catalogue);
function time(theLabel, theCall) {
	var aTimes = [];
	var anAnswer;
	for (var k = 0; k < 3; k++) {
		var t = Date.now();
		anAnswer = theCall();
		aTimes.push(Date.now() - t);
	}
	aTimes.sort(function (a, b) { return a - b; });
	Nuv.print(theLabel + ": median of 3 " + aTimes[1] + " ms (" + anAnswer.substring(0, 40) + ")\n");
}
["title", "type", "size", "modified"].forEach(function (aKey) {
	time("every document sorted by " + aKey, function () { return session.search("", "", "", aKey, false); });
});
time("the word \"hobbit\", by title", function () { return session.search("hobbit", "", "", "title", false); });
time("title prefix \"hob\", type md, by size", function () { return session.search("", "hob", "md", "size", true); });
session.search("", "", "", "title", false);
time("rows 0-99", function () { return session.rows(0, 100); });
time("rows " + Math.floor(count / 2) + "-" + (Math.floor(count / 2) + 99), function () { return session.rows(Math.floor(count / 2), 100); });
catalogue.close();
FileSystem.listDirectory(folder).forEach(function (aName) { FileSystem.deleteFile(folder + "/" + aName); });
