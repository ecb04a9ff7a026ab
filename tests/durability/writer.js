// nuv-run writer.js DATABASE SEED OPERATIONS
// Opens the database, then changes it at random (inserts, batches of inserts, updates, deletes,
// flushes, compactions). Every change is logged to stderr as "B <op> ..." before it starts and "A <op> ..." after it returned; the
// process may be killed at any moment.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/tests/durability/records.js");

var seed = Number(Nuv.argv[1]) || 1;
function random() {
	seed = (seed * 1103515245 + 12345) % 2147483648;
	return seed / 2147483648;
}

var db = openDatabase(Nuv.argv[0]);
var live = [];
db.search().eachID(function (theID) { live.push(theID); });

var operations = Nuv.argv[2] !== undefined ? Number(Nuv.argv[2]) : 100000;
for (var n = 0; n < operations; n++) {
	var r = random();
	var value = (random() < 0.2 ? "d:" : "o:") + "v" + Math.floor(random() * 50) + "-" + n;
	if (r < 0.55 || live.length == 0) {
		trace("B insert " + value + "\n");
		var id = db.insertRecord(makeRecord(value));
		live.push(id);
		trace("A insert " + id + " " + value + "\n");
	}
	else if (r < 0.6) {
		// A batch: "A batch" lists each record's identifier and value.
		var values = [];
		for (var k = 1 + Math.floor(random() * 200); k > 0; k--)
			values.push((random() < 0.2 ? "d:" : "o:") + "v" + Math.floor(random() * 50) + "-" + n + "." + k);
		trace("B batch " + values.join(" ") + "\n");
		var ids = db.insertRecords(values.map(makeRecord));
		live = live.concat(ids);
		trace("A batch " + ids.map(function (theID, i) { return theID + " " + values[i]; }).join(" ") + "\n");
	}
	else if (r < 0.75) {
		var id = live[Math.floor(random() * live.length)];
		trace("B update " + id + " " + value + "\n");
		db.updateRecord(id, makeRecord(value));
		trace("A update " + id + " " + value + "\n");
	}
	else if (r < 0.93) {
		var at = Math.floor(random() * live.length);
		var id = live[at];
		trace("B delete " + id + "\n");
		db.deleteRecord(id);
		live.splice(at, 1);
		trace("A delete " + id + "\n");
	}
	else if (r < 0.995) {
		trace("B flush\n");
		db.flush();
		trace("A flush\n");
	}
	else {
		trace("B compact\n");
		db.compact();
		trace("A compact\n");
	}
}
db.close();
