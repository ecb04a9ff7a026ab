// nuv-run check.js DATABASE LOG STATE
// Opens the database after a writer was killed and checks that every change the writer's log
// acknowledges is there: each record, the record count, and the key index's answers. The one
// change in flight when the writer died may or may not have happened; of a batch of inserts in
// flight, its first records may have been stored, in its order. STATE holds the records
// the previous check found ("id description" lines); it is replaced by what this check found.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/tests/durability/records.js");

function linesOf(thePath) {
	var chunk = FileSystem.readChunk(thePath);
	return chunk ? chunk.toString().split("\n") : [];
}

var model = {};     // identifier -> description of the acknowledged record
var pending = null; // the change begun and not acknowledged
linesOf(Nuv.argv[2]).forEach(function (line) {
	var at = line.indexOf(" ");
	if (at > 0)
		model[line.substring(0, at)] = line.substring(at + 1);
});
linesOf(Nuv.argv[1]).forEach(function (line) {
	var parts = line.split(" ");
	if (parts[0] == "B")
		pending = parts;
	else if (parts[0] == "A") {
		pending = null;
		if (parts[1] == "insert" || parts[1] == "update")
			model[parts[2]] = parts.slice(3).join(" ");
		else if (parts[1] == "delete")
			delete model[parts[2]];
		else if (parts[1] == "batch") {
			for (var i = 2; i + 1 < parts.length; i += 2)
				model[parts[i]] = parts[i + 1];
		}
	}
});

var db = openDatabase(Nuv.argv[0]);
var failures = [];
function fail(text) { failures.push(text); }

var found = {};
db.search().eachID(function (theID) { found[theID] = describe(db.getRecord(theID)); });

var extra = [];
Object.keys(found).forEach(function (id) {
	if (!(id in model))
		extra.push(id);
});
Object.keys(model).forEach(function (id) {
	var expected = model[id];
	var actual = id in found ? found[id] : describe(db.getRecord(Number(id)));
	if (actual == expected)
		return;
	if (pending && pending[1] == "update" && pending[2] == id && actual == pending.slice(3).join(" "))
		return;
	if (pending && pending[1] == "delete" && pending[2] == id && actual == "-")
		return;
	fail("record " + id + ": expected " + expected + ", found " + actual);
});
// A batch in flight may have stored its first records, in its order, and no others.
function isBatchPrefix(theIDs) {
	var values = theIDs.sort(function (a, b) { return a - b; }).map(function (id) { return found[id]; });
	return pending && pending[1] == "batch" && values.join(" ") == pending.slice(2, 2 + values.length).join(" ");
}
if (pending && pending[1] == "batch" ? !isBatchPrefix(extra) : extra.length > 1 || (extra.length == 1 &&
		!(pending && pending[1] == "insert" && found[extra[0]] == pending.slice(2).join(" "))))
	fail("records that no acknowledged insert made: " + extra.join(", "));
var count = db.count();
if (count != Object.keys(found).length)
	fail("count() " + count + " but the primary index lists " + Object.keys(found).length);

// The key index answers like the records themselves.
var byValue = {};
Object.keys(found).forEach(function (id) {
	var d = found[id];
	if (d.charAt(0) == "o")
		(byValue[d.substring(2)] = byValue[d.substring(2)] || []).push(Number(id));
});
Object.keys(byValue).forEach(function (value) {
	var ids = [];
	db.search("byS", value).eachID(function (theID) { ids.push(theID); });
	if (ids.join() != byValue[value].sort(function (a, b) { return a - b; }).join())
		fail("search byS " + value + ": " + ids.join() + " instead of " + byValue[value].join());
});
db.close();

var state = Object.keys(found).map(function (id) { return id + " " + found[id] + "\n"; }).join("");
FileSystem.writeChunk(Nuv.argv[2], new Chunk(state));

if (failures.length) {
	trace(failures.join("\n") + "\n");
	Nuv.exit(1);
}
trace("checked " + Object.keys(model).length + " records\n");
