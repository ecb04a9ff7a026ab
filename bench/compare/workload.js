// The comparison benchmark's data and operations, shared by every contender: loaded with
// Nuv.include under nuv-run and with require under Node.js, so that all of them insert the same
// records and run the same searches, updates and deletes.
//
// The records are the packages of this machine's Debian package database, replicated with
// perturbation to the size asked for. Copy k of a package (k = floor(i / packages)):
//   name      copies 2j and 2j + 1 share a name ("foo-j", "foo" for j = 0); the odd copy is in
//             upper case, so an exact case-insensitive search finds both
//   size      Installed-Size + k / 16 (integer, kB)
//   weight    size / 1024 scaled by a pseudo-random factor in [1, 1.1) (number)
//   version, architecture, section, maintainer, summary: the package's, the version marked with k
// Identifiers are 1 + the record's position. Every choice below is a function of the position and
// the record count only.
var BenchWorkload = (function () {
	function parsePackages(theText) {
		var aPackages = [];
		theText.split(/\n\n+/).forEach(function (aStanza) {
			var aFields = {};
			var aLast = null;
			aStanza.split("\n").forEach(function (aLine) {
				if (aLine.length == 0)
					return;
				if (aLine[0] == " " || aLine[0] == "\t") {
					return;
				}
				var aColon = aLine.indexOf(":");
				if (aColon > 0) {
					aLast = aLine.substring(0, aColon);
					aFields[aLast] = aLine.substring(aColon + 1).trim();
				}
			});
			if (aFields.Package)
				aPackages.push({
					name: aFields.Package,
					version: aFields.Version || "0",
					architecture: aFields.Architecture || "all",
					section: aFields.Section || "misc",
					maintainer: aFields.Maintainer || "",
					summary: aFields.Description || "",
					size: Number(aFields["Installed-Size"]) || 0
				});
		});
		aPackages.sort(function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : 0; });
		return aPackages;
	}

	// A 32-bit mix of an integer: the same pseudo-random value for a position in every process.
	function mix(theValue) {
		var x = (theValue ^ 0x9e3779b9) >>> 0;
		x = Math.imul(x ^ (x >>> 16), 0x85ebca6b) >>> 0;
		x = Math.imul(x ^ (x >>> 13), 0xc2b2ae35) >>> 0;
		return (x ^ (x >>> 16)) >>> 0;
	}
	function fraction(theValue) {
		return mix(theValue) / 4294967296;
	}

	function Workload(theStatusText, theRecords) {
		this.packages = parsePackages(theStatusText);
		if (this.packages.length == 0)
			throw new Error("no packages in the package database");
		this.records = theRecords;
		var n = theRecords;
		var aCount = function (theDivisor, theMinimum) { return Math.max(theMinimum, Math.floor(n / theDivisor)); };
		// Operations per phase, proportional to the record count so that the per-operation costs of
		// different sizes compare. The processor time of a thread advances here in ticks of 4 ms,
		// so each search phase of 100,000 records is given a tenth of a second or more (20 range
		// searches took one or two ticks, which made their rate 2,500 or 5,000 per second).
		this.exactSearches = aCount(10, 2000);
		this.prefixSearches = aCount(1000, 200);
		this.rangeSearches = aCount(5000, 200);
		this.iterations = aCount(10, 100);
		this.changes = aCount(10, 100);
		// A close and reopen takes about 10 ms, timed by the clock, which our runtime reads in whole
		// milliseconds: ten of them keep that step a tenth of their time.
		this.reopens = 10;
	}
	Workload.prototype = {
		record: function (i) {
			var aPackages = this.packages;
			var p = aPackages[i % aPackages.length];
			var k = Math.floor(i / aPackages.length);
			var aName = (k >> 1) == 0 ? p.name : p.name + "-" + (k >> 1);
			var aSize = p.size + (k >> 4);
			return {
				name: (k & 1) ? aName.toUpperCase() : aName,
				version: k ? p.version + "+r" + k : p.version,
				architecture: p.architecture,
				section: p.section,
				maintainer: p.maintainer,
				summary: p.summary,
				size: aSize,
				weight: aSize / 1024 * (1 + fraction(i) / 10)
			};
		},
		// The record that replaces record i in the update phase: every indexed field changes.
		updated: function (i) {
			var aRecord = this.record(i);
			aRecord.name = aRecord.name + "-u";
			aRecord.size = aRecord.size + 1;
			aRecord.weight = aRecord.weight * 1.5;
			aRecord.version = aRecord.version + "+u";
			return aRecord;
		},
		exactName: function (j) {
			var aName = this.record(mix(j * 2 + 1) % this.records).name;
			return (j & 1) ? aName.toLowerCase() : aName;
		},
		exactSize: function (j) {
			return this.record(mix(j * 2 + 2) % this.records).size;
		},
		// The first four characters of a name, in lower case.
		prefix: function (j) {
			return this.record(mix(j * 3 + 7) % this.records).name.substring(0, 4).toLowerCase();
		},
		// A range of weights [low, high) holding about 1% of the records.
		range: function (j) {
			var aLow = this.record(mix(j * 5 + 11) % this.records).weight;
			return { low: aLow, high: aLow + aLow / 50 + 0.01 };
		},
		// Full scan: records of this section.
		scanSection: "libs",
		// Positions (0-based) of the records read, updated and deleted: disjoint sets spread over
		// the whole file.
		iterated: function (j) { return (j * 10) % this.records; },
		changed: function (j) { return (j * 10 + 3) % this.records; },
		deleted: function (j) { return (j * 10 + 7) % this.records; }
	};
	Workload.statusPath = "/var/lib/dpkg/status";
	return Workload;
})();
if (typeof module != "undefined")
	module.exports = BenchWorkload;
