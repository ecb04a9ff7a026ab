// Listings and statistics on standard output.
//
// Formats of a listing:
//   table   one line per document: id, type, size, date, title and path. On a terminal a header
//           line comes first and lines fit the terminal's width (the title keeps at least half
//           the room left, the path shows its end); elsewhere lines are never cut. A last line
//           counts the documents.
//   json    one JSON object per line: {"id", "path", "title", "type", "size", "modified"} with
//           modified as an ISO 8601 time; nothing else.
//   print0  each path followed by a NUL byte; nothing else.
var Output = (function () {
	function pad(theText, theWidth) {
		theText = String(theText);
		return theText.length >= theWidth ? theText + " " : theText + " ".repeat(theWidth - theText.length);
	}

	function fit(theText, theWidth) {
		var aChars = Array.from(theText);
		return aChars.length <= theWidth ? theText : aChars.slice(0, Math.max(theWidth - 1, 0)).join("") + "…";
	}

	function length(theText) {
		return Array.from(theText).length;
	}

	// theText cut at its start to theWidth characters, "…" marking the cut.
	function fitStart(theText, theWidth) {
		var aChars = Array.from(theText);
		return aChars.length <= theWidth ? theText : "…" + aChars.slice(aChars.length - Math.max(theWidth - 1, 0)).join("");
	}

	function date(theRecord) {
		return new Date(theRecord.modified).toISOString().substring(0, 10);
	}

	// Shows the documents of theResults (sorted result sets, one after the other).
	function show(theResults, theOptions) {
		var aTotal = 0;
		theResults.forEach(function (aResult) { aTotal += aResult.count(); });
		var aShown = 0;
		var aTable = theOptions.format == "table";
		if (aTable && theOptions.terminal)
			Nuv.print(pad("ID", 6) + pad("TYPE", 8) + pad("SIZE", 10) + pad("MODIFIED", 12) + "TITLE  (PATH)\n");
		var aWidth = theOptions.terminal && theOptions.columns ? theOptions.columns : 0;
		for (var r = 0; r < theResults.length && aShown < theOptions.limit; r++) {
			theResults[r].eachRecordUp(function (theID, theRecord) {
				if (!theRecord)
					return;
				if (aShown >= theOptions.limit)
					return true;
				aShown++;
				if (theOptions.format == "print0")
					Nuv.print(theRecord.path + "\0");
				else if (theOptions.format == "json")
					Nuv.print(JSON.stringify({ id: theID, path: theRecord.path, title: theRecord.title, type: theRecord.type,
						size: theRecord.size, modified: new Date(theRecord.modified).toISOString() }) + "\n");
				else {
					var aLead = pad(theID, 6) + pad(theRecord.type || "-", 8) + pad(theRecord.size, 10) + pad(date(theRecord), 12);
					var aTitle = theRecord.title, aPath = theRecord.path;
					var aRoom = aWidth - aLead.length - 4;  // "  (" and ")"
					if (aWidth && aRoom >= 16) {
						// The title keeps at least half the room; the path shows its end.
						var aTitleRoom = Math.max(aRoom - length(aPath), Math.floor(aRoom / 2));
						aTitle = fit(aTitle, aTitleRoom);
						aPath = fitStart(aPath, aRoom - length(aTitle));
					}
					var aLine = aLead + aTitle + "  (" + aPath + ")";
					Nuv.print((aWidth ? fit(aLine, aWidth) : aLine) + "\n");
				}
			});
		}
		if (aTable)
			Nuv.print((aShown < aTotal ? aShown + " of " + aTotal : String(aTotal)) + (aTotal == 1 ? " document" : " documents") + "\n");
	}

	function bytes(theSize) {
		if (theSize < 1024)
			return theSize + " bytes";
		var aUnits = ["KB", "MB", "GB", "TB"];
		var i = -1;
		do {
			theSize /= 1024;
			i++;
		} while (theSize >= 1024 && i < aUnits.length - 1);
		return theSize.toFixed(theSize < 10 ? 1 : 0) + " " + aUnits[i];
	}

	// The sizes on disk of the catalogue's files: { records, indexes }.
	function filesOf(thePath) {
		var aFolder = thePath.substring(0, thePath.lastIndexOf("/")) || "/";
		var aBase = thePath.substring(thePath.lastIndexOf("/") + 1);
		var aSizes = { records: 0, indexes: 0 };
		(FileSystem.listDirectory(aFolder) || []).forEach(function (aName) {
			var anInfo = FileSystem.getFileInfo(aFolder + "/" + aName);
			if (!anInfo || !anInfo.file)
				return;
			if (aName == aBase + ".xdb")
				aSizes.records += anInfo.size;
			else if (aName == aBase + ".xdi" || (aName.substring(0, aBase.length + 1) == aBase + "_" && /\.xdi$/.test(aName)))
				aSizes.indexes += anInfo.size;
		});
		return aSizes;
	}

	function statistics(theCatalogue, theDetail) {
		var db = theCatalogue.db;
		var aSizes = filesOf(theCatalogue.path);
		Nuv.print([
			"catalogue          " + theCatalogue.path,
			"documents          " + theCatalogue.count(),
			"title words        " + db.count("byWord", true) + " distinct",
			"content words      " + db.count("byContent", true) + " distinct, " + db.count("byContent") + " occurrences in documents",
			"types              " + db.count("byType", true),
			"size on disk       " + bytes(aSizes.records + aSizes.indexes) + " (records " + bytes(aSizes.records) +
				", indexes " + bytes(aSizes.indexes) + ")"
		].join("\n") + "\n");
		if (!theDetail)
			return;
		theCatalogue.indexNames().forEach(function (aName) {
			var s = db.statistics(aName);
			Nuv.print(pad(aName, 12) + pad(db.count(aName) + " entries", 16) + pad(db.count(aName, true) + " keys", 12) +
				(s ? "depth " + s.depth + ", page " + s.pageSize + " bytes, ids per key " + s.raws.toString() : "") + "\n");
		});
	}

	return { show: show, statistics: statistics };
})();
