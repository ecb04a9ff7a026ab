// The library application: a catalogue of documents kept in a database.
//
//   bramwick [OPTION...] [DOCUMENT...]
//
// Documents (files, or folders whose files are taken) are added to the catalogue, or refreshed
// when they are there already. Options are listed in kHelp. Output goes to standard output,
// problems to standard error; the exit status is 0, or 1 when something failed.
(function (app) {
	Nuv.include(app.folder + "/catalogue.js");

	var kHelp = [
		"usage: bramwick [OPTION...] [DOCUMENT...]",
		"",
		"Keeps a catalogue of documents: path, title (a text file's first non-empty line, else the",
		"file name), type (the extension), size, modification time and the words of the title.",
		"Documents named on the command line are added (folders: every file inside them).",
		"",
		"  --library=PATH     the catalogue's base path (files PATH.xdb, PATH*.xdi); default",
		"                     $BRAMWICK_LIBRARY, else $XDG_DATA_HOME/bramwick/library",
		"                     (~/.local/share/bramwick/library)",
		"  --list[=KEY]       lists the catalogue sorted by KEY: title (default), type, size,",
		"                     modified or path",
		"  --descending       sorts from the largest to the smallest",
		"  --search=WORDS     documents whose title has every one of the words",
		"  --title=PREFIX     documents whose title begins with PREFIX (case ignored)",
		"  --type=TYPE        documents of one type, such as txt or pdf",
		"  --remove=PATH      removes the document at PATH from the catalogue",
		"  --stats            statistics of the catalogue's indexes",
		"  --resident         stays running and adds the documents that later starts of",
		"                     bramwick hand over, printing each addition",
		"  --app=NAME         runs another application instead of the library",
		"  --window           shows the catalogue in a window: search, sort, open documents",
		"                     (needs a display); --snapshot=PNG writes the window after the",
		"                     search of --search, --title and --type to PNG and ends",
		"  --help             this text",
		"",
		"While an instance runs (for example with --resident), a later start of bramwick hands",
		"its documents to it and ends at once; its options are not carried out."
	].join("\n") + "\n";

	function out(theText) {
		Nuv.print(theText + "\n");
	}

	function fail(theText) {
		trace("bramwick: " + theText + "\n");
		app.exitStatus = 1;
	}

	// --- Options ---------------------------------------------------------------------------------

	var kOptions = ["library", "list", "descending", "search", "title", "type", "remove", "stats",
		"resident", "help", "window", "snapshot"];

	// { name: value } of the options; a value-less option is true. The first option that is not
	// one of kOptions is kept as `unknown`.
	function parseOptions(theOptions) {
		var anOptions = {};
		theOptions.forEach(function (anOption) {
			var aMatch = /^--?([^=]+)(?:=(.*))?$/.exec(anOption);
			if (!aMatch || kOptions.indexOf(aMatch[1]) < 0) {
				if (anOptions.unknown === undefined)
					anOptions.unknown = anOption;
				return;
			}
			anOptions[aMatch[1]] = aMatch[2] === undefined ? true : aMatch[2];
		});
		return anOptions;
	}

	function libraryPath(theOptions) {
		if (typeof theOptions.library == "string")
			return absolute(theOptions.library);
		var aPath = Nuv.getenv("BRAMWICK_LIBRARY");
		if (aPath)
			return absolute(aPath);
		var aData = Nuv.getenv("XDG_DATA_HOME") || (Nuv.getenv("HOME") + "/.local/share");
		return aData + "/bramwick/library";
	}

	function absolute(thePath) {
		if (thePath.charAt(0) == "/")
			return thePath;
		var aFolder = Nuv.getenv("PWD") || ".";
		return aFolder + "/" + thePath;
	}

	// --- Adding documents ------------------------------------------------------------------------

	// The files of thePaths, folders expanded (their files, recursively, in name order).
	function filesOf(thePaths) {
		var aFiles = [];
		var walk = function (thePath, theDepth) {
			var anInfo = FileSystem.getFileInfo(thePath);
			if (!anInfo) {
				fail("no such file: " + thePath);
				return;
			}
			if (anInfo.directory) {
				if (theDepth > 32)
					return;
				(FileSystem.listDirectory(thePath) || []).forEach(function (aName) {
					walk(thePath.replace(/\/$/, "") + "/" + aName, theDepth + 1);
				});
			}
			else if (anInfo.file)
				aFiles.push(thePath);
		};
		thePaths.forEach(function (aPath) { walk(aPath, 0); });
		return aFiles;
	}

	// Adds the files, with a progress line on a terminal for long imports.
	function addAll(theCatalogue, thePaths, theEcho) {
		var aFiles = filesOf(thePaths);
		var aProgress = !theEcho && aFiles.length > 20 && Nuv.isTerminal(2);
		var anAdded = 0, aRefreshed = 0;
		aFiles.forEach(function (aPath, i) {
			try {
				var anEntry = theCatalogue.add(aPath);
				if (!anEntry)
					return;
				if (anEntry.added)
					anAdded++;
				else
					aRefreshed++;
				if (theEcho)
					out((anEntry.added ? "added " : "refreshed ") + anEntry.id + "\t" + anEntry.record.title + "\t" + aPath);
			}
			catch (e) {
				fail("cannot add " + aPath + ": " + e.message);
			}
			if (aProgress && (i % 25 == 0 || i == aFiles.length - 1))
				trace("\rimporting " + (i + 1) + "/" + aFiles.length);
		});
		if (aProgress)
			trace("\n");
		if (!theEcho && aFiles.length)
			out(anAdded + " added, " + aRefreshed + " refreshed, " + theCatalogue.count() + " in the catalogue");
	}

	// --- Showing results -------------------------------------------------------------------------

	function pad(theText, theWidth) {
		theText = String(theText);
		return theText.length >= theWidth ? theText : theText + " ".repeat(theWidth - theText.length);
	}

	function show(theCatalogue, theResult) {
		var aCount = 0;
		theResult.eachRecordUp(function (theID, theRecord) {
			if (!theRecord)
				return;
			aCount++;
			var aDate = new Date(theRecord.modified).toISOString().substring(0, 10);
			out(pad(theID, 6) + pad(theRecord.type || "-", 8) + pad(theRecord.size, 10) + pad(aDate, 12) +
				theRecord.title + "  (" + theRecord.path + ")");
		});
		out(aCount + (aCount == 1 ? " document" : " documents"));
	}

	function showStatistics(theCatalogue) {
		out(theCatalogue.count() + " documents");
		theCatalogue.statistics().forEach(function (anIndex) {
			var s = anIndex.statistics;
			out(pad(anIndex.name, 12) + pad(anIndex.entries + " entries", 16) + pad(anIndex.keys + " keys", 12) +
				(s ? "depth " + s.depth + ", page " + s.pageSize + " bytes, ids per key " + s.raws.toString() : ""));
		});
	}

	// --- Main ------------------------------------------------------------------------------------

	var anOptions = parseOptions(app.options);
	if (anOptions.help) {
		Nuv.print(kHelp);
		return;
	}
	if (anOptions.unknown) {
		fail("unknown option " + anOptions.unknown + " (see --help)");
		return;
	}
	var aCatalogue;
	try {
		aCatalogue = new Catalogue(libraryPath(anOptions));
	}
	catch (e) {
		fail("cannot open the catalogue " + libraryPath(anOptions) + ": " + e.message);
		return;
	}
	try {
		if (app.documents.length)
			addAll(aCatalogue, app.documents, anOptions.resident);
		if (typeof anOptions.remove == "string") {
			var aPath = absolute(anOptions.remove);
			if (aCatalogue.remove(aPath) === undefined)
				fail("not in the catalogue: " + aPath);
			else
				out("removed " + aPath);
		}
		var anOrder = anOptions.descending ? xdb.descending : xdb.ascending;
		var aResult;
		if (typeof anOptions.search == "string")
			aResult = aCatalogue.searchWords(anOptions.search.split(/[\s,]+/));
		if (typeof anOptions.title == "string")
			aResult = intersect(aResult, aCatalogue.searchTitlePrefix(anOptions.title));
		if (typeof anOptions.type == "string")
			aResult = intersect(aResult, aCatalogue.searchType(anOptions.type));
		if (anOptions.list && !aResult)
			aResult = aCatalogue.all();
		if (aResult) {
			var aKey = typeof anOptions.list == "string" ? anOptions.list : "title";
			show(aCatalogue, aCatalogue.sort(aResult, aKey, anOrder));
		}
		if (anOptions.stats)
			showStatistics(aCatalogue);
	}
	catch (e) {
		fail(e.message);
	}
	if (anOptions.window) {
		Nuv.include(app.folder + "/window/window.js");
		LibraryWindow.run(app, aCatalogue, anOptions, function (thePaths) { addAll(aCatalogue, thePaths, true); });
		return;
	}
	if (!anOptions.resident) {
		aCatalogue.close();
		return;
	}
	aCatalogue.db.flush();
	out("resident: adding the documents later starts hand over (" + aCatalogue.path + ")");
	app.onOpenDocuments = function (thePaths) {
		addAll(aCatalogue, thePaths, true);
		aCatalogue.db.flush();
	};
	app.hold();

	function intersect(theResult, theOther) {
		return theResult ? theResult.and(theOther) : theOther;
	}
})(Nuv.application);
