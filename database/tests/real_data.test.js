// Searches over real data that nobody here wrote: the package list of this machine
// (/var/lib/dpkg/status). Every answer of the database is compared with a computation over the
// parsed list itself.
var Package = function (theFields) {
	this.name = theFields.Package;
	this.section = theFields.Section || "";
	this.size = Number(theFields["Installed-Size"] || 0);
	this.maintainer = theFields.Maintainer || "";
	this.depends = (theFields.Depends || "").split(",").map(function (d) {
		return d.trim().split(" ")[0];
	}).filter(function (d) { return d.length > 0; });
};
Package.prototype = {
	byName: function (theID, theTarget) { theTarget.handle(this.name, theID); },
	bySection: function (theID, theTarget) { theTarget.handle(this.section, theID); },
	bySize: function (theID, theTarget) { theTarget.handle(this.size, theID); },
	byMaintainer: function (theID, theTarget) { theTarget.handle(this.maintainer, theID); },
	byDependency: function (theID, theTarget) {
		for (var i = 0; i < this.depends.length; i++)
			theTarget.handle(this.depends[i], theID);
	}
};
var packageGrammar = new XML.Grammar("urn:test:packages");
packageGrammar.add("package", Package.prototype);

function readPackages() {
	var text = FileSystem.readChunk("/var/lib/dpkg/status").toString();
	var packages = [];
	text.split("\n\n").forEach(function (stanza) {
		var fields = {};
		var last;
		stanza.split("\n").forEach(function (line) {
			if (/^\s/.test(line) && last)
				fields[last] += "\n" + line;
			else {
				var at = line.indexOf(":");
				if (at > 0) {
					last = line.substring(0, at);
					fields[last] = line.substring(at + 1).trim();
				}
			}
		});
		if (fields.Package)
			packages.push(new Package(fields));
	});
	return packages;
}

var packages = readPackages();
var db = new xdb.Database();
db.setGrammars([packageGrammar], 0);
db.create(scratchPath("packages"));
var ids = packages.map(function (p) { return db.insertRecord(p); });
db.createIndex("byName", xdb.caseSensitive);
db.createIndex("bySection");
db.createIndex("bySize", xdb.integerIndex);
db.createIndex("byDependency");

function idsWhere(theTest) {
	var result = [];
	packages.forEach(function (p, i) {
		if (theTest(p))
			result.push(ids[i]);
	});
	return result;
}

function idsOfResult(theResult) {
	var result = [];
	theResult.eachID(function (theID) { result.push(theID); });
	return result;
}

test("the machine has a package list to work on", function () {
	assert(packages.length > 50, "packages: " + packages.length);
	assertEqual(db.count(), packages.length);
});

test("exact searches agree with the list", function () {
	var sections = {};
	packages.forEach(function (p) { sections[p.section] = true; });
	Object.keys(sections).forEach(function (section) {
		assertDeepEqual(idsOfResult(db.search("bySection", section.toUpperCase())),
			idsWhere(function (p) { return p.section.toLowerCase() == section.toLowerCase(); }), section);
	});
	["libc6", "zlib1g", "libstdc++6"].forEach(function (dependency) {
		assertDeepEqual(idsOfResult(db.search("byDependency", dependency)),
			idsWhere(function (p) { return p.depends.indexOf(dependency) >= 0; }), dependency);
	});
});

test("ranges, prefixes and patterns agree with the list", function () {
	var big = function (size) { return size > 10000; };
	assertDeepEqual(idsOfResult(db.search("bySize", big)), idsWhere(function (p) { return big(p.size); }));
	["lib", "libg", "python3", "x"].forEach(function (prefix) {
		assertDeepEqual(idsOfResult(db.partialSearch("byName", prefix)),
			idsWhere(function (p) { return p.name.indexOf(prefix) == 0; }), prefix);
	});
	assertDeepEqual(idsOfResult(db.search("byName", /-dev$/)), idsWhere(function (p) { return /-dev$/.test(p.name); }));
	assertDeepEqual(idsOfResult(db.search("byMaintainer", /debian/)),
		idsWhere(function (p) { return /debian/.test(p.maintainer.toLowerCase()); }), "full scan");
});

test("combinations and orderings agree with the list", function () {
	var libraries = db.partialSearch("byName", "lib");
	var small = db.search("bySize", function (size) { return size < 500; });
	assertDeepEqual(idsOfResult(libraries.and(small)),
		idsWhere(function (p) { return p.name.indexOf("lib") == 0 && p.size < 500; }));
	assertDeepEqual(idsOfResult(libraries.not()), idsWhere(function (p) { return p.name.indexOf("lib") != 0; }));
	var all = db.search();
	all.sort({ by: "bySize", order: xdb.descending }, "byName");
	var expected = packages.map(function (p, i) { return i; }).sort(function (a, b) {
		var pa = packages[a], pb = packages[b];
		if (pa.size != pb.size)
			return pb.size - pa.size;
		return pa.name < pb.name ? -1 : pa.name > pb.name ? 1 : 0;
	}).map(function (i) { return ids[i]; });
	assertDeepEqual(idsOfResult(all), expected);
	db.close();
});
