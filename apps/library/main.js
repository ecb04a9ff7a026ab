// The library application: a catalogue of documents kept in a database.
//
//   bramwick [OPTION...] [DOCUMENT...]
//
// Documents (files, or folders whose files are taken) are added to the catalogue, or updated
// when they changed. Options are listed in kHelp; those that take a value as the next argument
// are also listed in the file value-options beside this one. Output goes to standard output,
// problems to standard error.
//
// Exit status: 0; 1 when something failed (a file could not be read, a path to remove is not in
// the catalogue); 16 when the catalogue is in use by another process and what the start asked
// could not be carried out; 22 for a bad command line; 128 + the signal after SIGINT or SIGTERM.
(function (app) {
	Nuv.include(app.folder + "/text.js");
	Nuv.include(app.folder + "/catalogue.js");
	Nuv.include(app.folder + "/walk.js");
	Nuv.include(app.folder + "/output.js");

	var kStatusFailed = 1;
	var kStatusBusy = 16;
	var kStatusUsage = 22;

	var kUsage = "usage: bramwick [OPTION...] [FILE|FOLDER...]   (bramwick --help tells more)";
	var kHelp = [
		"usage: bramwick [OPTION...] [FILE|FOLDER...]",
		"",
		"Keeps a catalogue of documents: path, title, type (the extension), size, modification",
		"time, the words of the title and the words of the content. Files and folders named on the",
		"command line are added (a folder: every file inside it); a folder added again is brought",
		"up to date: new files added, changed ones read again, files gone from disk dropped.",
		"",
		"Adding:",
		"  --exclude GLOB      skips files and folders whose name (or path below the folder",
		"                      added, when GLOB holds a '/') matches; repeatable",
		"  --hidden            takes hidden files and folders (names beginning with '.') too",
		"  --follow            follows symbolic links to folders (each folder is taken once)",
		"  --remove PATH       removes the document PATH, or every document under the folder",
		"                      PATH, from the catalogue; repeatable",
		"",
		"Finding:",
		"  --search WORDS      documents holding every one of the words, in the title or in the",
		"                      text; title matches are listed first",
		"  --search-title WORDS  documents whose title holds every one of the words",
		"  --title PREFIX      documents whose title begins with PREFIX (case ignored)",
		"  --type TYPE         documents of one type, such as txt, md or 1 (for ls.1.gz)",
		"  --list[=KEY]        every document, sorted by KEY: title (default), type, size,",
		"                      modified or path",
		"  --descending        sorts from the largest to the smallest",
		"  --limit N           shows the first N documents only",
		"  --json              one JSON object per document and line: id, path, title, type,",
		"                      size, modified",
		"  --print0            the paths only, each followed by a NUL byte (for xargs -0)",
		"  --stats[=detail]    what the catalogue holds; detail adds the raw index statistics",
		"",
		"Words: a word is a run of letters and digits, compared in lower case with accents",
		"removed (Été finds ete). Words of one character and words of more than 32 are not",
		"indexed, and a search says so when it ignores one of its words. The text of a document",
		"is its first 64 KB (decompressed for .gz files); files that are not text (a NUL byte, or",
		"not UTF-8) have their file name as title and no content words.",
		"",
		"Titles: the document's first line that says something (blank lines, lines of only",
		"punctuation or markup and lines for programs such as #! are passed over); an HTML",
		"document's <title>, a Markdown document's first heading, a manual page's NAME line, a",
		"Debian copyright file's Upstream-Name (else its package's name); the file name when",
		"nothing says anything.",
		"",
		"Other:",
		"  --library PATH      the catalogue's base path (files PATH.xdb, PATH*.xdi); default",
		"                      $BRAMWICK_LIBRARY, else $XDG_DATA_HOME/bramwick/library, else",
		"                      ~/.local/share/bramwick/library",
		"  --resident          stays running and adds the documents that later starts of",
		"                      bramwick hand over, printing each addition",
		"  --app NAME          runs another application instead of the library",
		"  --window            shows the catalogue in a window: search, sort, open documents",
		"                      (needs a display); stays open until the window is closed",
		"  --snapshot PNG      with --window: writes the window after the search of --search,",
		"                      --title and --type to PNG, then ends",
		"  -h, --help          this text",
		"  --version           the version",
		"",
		"Options take their value as --opt VALUE or --opt=VALUE; -- ends the options.",
		"",
		"While an instance runs (for example with --resident, or a long import), a later start",
		"hands its files and folders to it and says so; its other options are carried out by",
		"the later start itself. Searches, listings and --stats read the catalogue beside a",
		"resident instance; during an import they ask it to let them in between two documents",
		"and show what it has added so far. Other changes wait until the import ends (status 16).",
		"",
		"Exit status: 0; 1 when something failed; 16 when the catalogue is in use elsewhere;",
		"22 for a bad command line; 130 or 143 after an interrupt (SIGINT, SIGTERM)."
	].join("\n") + "\n";

	function out(theText) {
		Nuv.print(theText + "\n");
	}

	function warn(theText) {
		trace("bramwick: " + theText + "\n");
	}

	function fail(theText) {
		warn(theText);
		if (!app.exitStatus)
			app.exitStatus = kStatusFailed;
	}

	// --- Options ---------------------------------------------------------------------------------

	// name: "flag" (no value), "value" (a value required), "optional" (=VALUE only), "many"
	// (a value, repeatable).
	var kOptions = {
		library: "value", list: "optional", descending: "flag", search: "value", "search-title": "value",
		title: "value", type: "value", remove: "many", exclude: "many", hidden: "flag", follow: "flag",
		limit: "value", json: "flag", print0: "flag", stats: "optional", resident: "flag", help: "flag",
		h: "flag", version: "flag", window: "flag", snapshot: "value"
	};

	// { options: { name: value }, error: text }. A flag is true; "many" options are arrays.
	function parseOptions(theOptions) {
		var anOptions = {};
		for (var i = 0; i < theOptions.length; i++) {
			var aMatch = /^(--?)([^=]+)(?:=([\s\S]*))?$/.exec(theOptions[i]);
			var aKind = aMatch && (aMatch[1] == "--" || aMatch[2] == "h") ? kOptions[aMatch[2]] : undefined;
			if (!aKind || !Object.prototype.hasOwnProperty.call(kOptions, aMatch[2]))
				return { error: "unknown option " + theOptions[i] };
			var aName = aMatch[2], aValue = aMatch[3];
			if (aKind == "flag" && aValue !== undefined)
				return { error: "--" + aName + " takes no value" };
			if ((aKind == "value" || aKind == "many") && (aValue === undefined || aValue === ""))
				return { error: "--" + aName + " needs a value" };
			if (aKind == "many")
				(anOptions[aName] = anOptions[aName] || []).push(aValue);
			else
				anOptions[aName] = aValue === undefined ? true : aValue;
		}
		if (anOptions.h)
			anOptions.help = true;
		if (anOptions.limit !== undefined && !/^\d+$/.test(anOptions.limit))
			return { error: "--limit needs a whole number, not " + anOptions.limit };
		if (typeof anOptions.list == "string" && ["title", "type", "size", "modified", "path"].indexOf(anOptions.list) < 0)
			return { error: "--list sorts by title, type, size, modified or path, not " + anOptions.list };
		if (typeof anOptions.stats == "string" && anOptions.stats != "detail")
			return { error: "--stats takes no value but detail" };
		if (anOptions.json && anOptions.print0)
			return { error: "--json and --print0 do not go together" };
		return { options: anOptions };
	}

	function libraryPath(theOptions) {
		if (typeof theOptions.library == "string")
			return Walk.absolute(theOptions.library);
		var aPath = Nuv.getenv("BRAMWICK_LIBRARY");
		if (aPath)
			return Walk.absolute(aPath);
		var aData = Nuv.getenv("XDG_DATA_HOME");
		if (!aData || aData.charAt(0) != "/") {
			var aHome = Nuv.homeFolder();
			if (!aHome)
				throw new Error("no home folder (HOME is unset and the user has none): name the catalogue with --library");
			aData = aHome.replace(/\/$/, "") + "/.local/share";
		}
		return aData + "/bramwick/library";
	}

	// --- Adding and removing ---------------------------------------------------------------------

	// How often and how long an instance tries again to open a catalogue a reader has in.
	var kRetryMs = 100, kRetries = 600;
	// How long a writer that closed the catalogue for the later starts that asked to read it
	// gives them to open it; they try every kLookRetryMs.
	var kLetInMs = 100, kLookRetryMs = 10;

	// A shared lock on the records file of the catalogue at thePath, as readers take it: while it
	// is held, readers may open the catalogue and writers find it in use. Undefined when a writer
	// has it; else the file to close (which lets the lock go).
	function shareLock(thePath) {
		var aFile = new xdbAtom.AtomFile();
		aFile.open(thePath + ".xdb", true);
		try {
			FileSystem.lockFile(aFile.refnum, true);
			return aFile;
		}
		catch (e) {
			aFile.close();
			if (!e || e.inThisProcess !== false)
				throw e;
			return undefined;
		}
	}

	// Lets in the later starts that asked to read theHeld.catalogue: closes it (everything added
	// so far is in its files then), gives them kLetInMs to open it for reading, and opens it again
	// once they are done. Meanwhile it holds a shared lock, so that a start that would write finds
	// the catalogue in use as during the rest of the import. theHeld.catalogue is undefined when it
	// cannot be opened again (the error is thrown).
	function letReadersIn(theHeld) {
		var aPath = theHeld.catalogue.path;
		theHeld.catalogue.close();
		theHeld.catalogue = undefined;
		var aLock = shareLock(aPath);
		app.pause(kLetInMs);
		for (var aTry = 0; ; aTry++) {
			if (aLock)
				aLock.close();
			try {
				theHeld.catalogue = new Catalogue(aPath);
				return;
			}
			catch (e) {
				if (!isBusy(e) || aTry >= kRetries)
					throw new Error("cannot open the catalogue again after letting readers in: " + e.message);
			}
			aLock = shareLock(aPath);
			app.pause(kRetryMs);
		}
	}

	// Adds the files under thePaths to theHeld.catalogue; drops the documents under a folder added
	// that are gone from disk. theEcho prints each addition (a resident instance). With
	// theHeld.letIn, later starts that ask to read the catalogue are let in between two documents,
	// and theHeld.catalogue is the catalogue opened again afterwards. Returns false when
	// interrupted.
	function addAll(theHeld, thePaths, theOptions, theEcho) {
		var aCounts = { added: 0, changed: 0, unchanged: 0, dropped: 0, unreadable: 0 };
		// The walk hands each file once, so when as many documents were found changed or unchanged
		// as the catalogue held before, every one of them was met and none can be gone; and when it
		// held none, each file is new to it (nothing else adds to it while this runs: other
		// instances find it busy).
		var aBefore = theHeld.catalogue.count();
		var aProgress = !theEcho && Nuv.isTerminal(2);
		var aSeen = 0;
		var aWalk = new Walk({ hidden: !!theOptions.hidden, follow: !!theOptions.follow, exclude: theOptions.exclude || [] });
		var aComplete = aWalk.run(thePaths, {
			file: function (thePath, theInfo) {
				if (theHeld.letIn && app.releaseRequests().indexOf(theHeld.catalogue.path) >= 0)
					letReadersIn(theHeld);
				try {
					var anEntry = theHeld.catalogue.add(thePath, theInfo, aBefore == 0);
					aCounts[anEntry.state]++;
					if (theEcho && anEntry.state != "unchanged")
						out(anEntry.state + " " + anEntry.id + "\t" + anEntry.record.title + "\t" + thePath);
				}
				catch (e) {
					aCounts.unreadable++;
					fail("cannot read " + thePath + ": " + e.message);
				}
				if (aProgress && ++aSeen % 50 == 0)
					trace("\rimporting: " + aSeen + " files");
				return !app.interrupted();
			},
			problem: function (thePath, theProblem) {
				if (theProblem == "missing")
					fail("no such file or folder: " + thePath);
				else {
					aCounts.unreadable++;
					fail("cannot read the folder " + thePath);
				}
			}
		});
		if (aProgress && aSeen >= 50)
			trace("\n");
		var aCatalogue = theHeld.catalogue;
		aCatalogue.flushWords();
		if (aComplete && aCounts.changed + aCounts.unchanged < aBefore) {
			aWalk.folders.forEach(function (aFolder) {
				aCatalogue.under(aFolder).forEach(function (anEntry) {
					if (!aWalk.seen(anEntry.path) && !FileSystem.getFileInfo(anEntry.path, false)) {
						aCatalogue.db.deleteRecord(anEntry.id);
						aCounts.dropped++;
						if (theEcho)
							out("dropped " + anEntry.id + "\t" + anEntry.path);
					}
				});
			});
		}
		var aTouched = aCounts.added + aCounts.changed + aCounts.unchanged + aCounts.dropped + aCounts.unreadable;
		if (!theEcho && (aTouched || aWalk.folders.length)) {
			var aParts = [aCounts.added + " added", aCounts.changed + " changed", aCounts.unchanged + " unchanged",
				aCounts.dropped + " dropped"];
			if (aCounts.unreadable)
				aParts.push(aCounts.unreadable + " unreadable");
			out(aParts.join(", ") + "; " + aCatalogue.count() + " in the catalogue" + (aComplete ? "" : " (interrupted)"));
		}
		return aComplete;
	}

	function removeAll(theCatalogue, thePaths) {
		thePaths.forEach(function (aGiven) {
			var aPath = Walk.absolute(aGiven);
			if (theCatalogue.remove(aPath) !== undefined) {
				out("removed " + aPath);
				return;
			}
			var anEntries = theCatalogue.under(aPath);
			if (!anEntries.length) {
				fail("not in the catalogue: " + aPath);
				return;
			}
			anEntries.forEach(function (anEntry) { theCatalogue.db.deleteRecord(anEntry.id); });
			out("removed " + anEntries.length + (anEntries.length == 1 ? " document" : " documents") + " under " + aPath);
		});
	}

	// --- Finding ---------------------------------------------------------------------------------

	function searchWordsOf(theText, theOption) {
		var aSearch = Text.searchWords(theText);
		if (aSearch.ignored.length)
			warn(theOption + ": ignored " + aSearch.ignored.join(", ") + " (words of 2 to 32 letters and digits are indexed)");
		return aSearch.words;
	}

	function intersect(theResult, theOther) {
		return theResult ? theResult.and(theOther) : theOther;
	}

	// The documents the options ask for, as an array of results to show one after the other, or
	// undefined when the options ask for none.
	function query(theCatalogue, theOptions) {
		var aFilter;
		if (typeof theOptions["search-title"] == "string")
			aFilter = theCatalogue.searchTitleWords(searchWordsOf(theOptions["search-title"], "--search-title"));
		if (typeof theOptions.title == "string")
			aFilter = intersect(aFilter, theCatalogue.searchTitlePrefix(theOptions.title));
		if (typeof theOptions.type == "string")
			aFilter = intersect(aFilter, theCatalogue.searchType(theOptions.type));
		if (typeof theOptions.search == "string") {
			var aWords = searchWordsOf(theOptions.search, "--search");
			var anAll = intersect(aFilter, theCatalogue.searchWords(aWords));
			var aTitled = intersect(aFilter, theCatalogue.searchTitleWords(aWords)).and(anAll);
			return [aTitled, anAll.and(aTitled.not())];
		}
		if (!aFilter && theOptions.list)
			aFilter = theCatalogue.all();
		return aFilter ? [aFilter] : undefined;
	}

	function showQuery(theCatalogue, theOptions) {
		var aResults = query(theCatalogue, theOptions);
		if (!aResults)
			return;
		var aKey = typeof theOptions.list == "string" ? theOptions.list : "title";
		var anOrder = theOptions.descending ? xdb.descending : xdb.ascending;
		var aSorted = aResults.map(function (aResult) { return theCatalogue.sort(aResult, aKey, anOrder); });
		Output.show(aSorted, {
			format: theOptions.json ? "json" : theOptions.print0 ? "print0" : "table",
			limit: theOptions.limit === undefined ? Infinity : Number(theOptions.limit),
			terminal: Nuv.isTerminal(1), columns: Nuv.terminalColumns(1)
		});
	}

	function isBusy(theError) {
		return /in use by another process/.test(theError.message);
	}

	// --- Main ------------------------------------------------------------------------------------

	var aParsed = parseOptions(app.options);
	if (aParsed.error) {
		warn(aParsed.error);
		trace(kUsage + "\n");
		app.exitStatus = kStatusUsage;
		return;
	}
	var anOptions = aParsed.options;
	if (anOptions.help) {
		Nuv.print(kHelp);
		return;
	}
	if (anOptions.version) {
		out("bramwick " + Nuv.version);
		return;
	}
	if (!app.options.length && !app.documents.length) {
		if (app.firstInstance)
			out(kUsage);
		return;
	}
	// A later start whose documents went to the running instance, with nothing else to do.
	var aWork = ["remove", "search", "search-title", "title", "type", "list", "stats", "resident", "window"];
	if (!app.documents.length && !aWork.some(function (aName) { return anOptions[aName] !== undefined; }))
		return;

	// Later starts that only look are let in between two documents (addAll); the window keeps the
	// catalogue open, and they are told so at once.
	app.acceptReleaseRequests(!anOptions.window);

	var aPath;
	var aHeld = { catalogue: undefined, letIn: true };
	// A start that only looks (searches, listings, statistics) reads beside other readers, also
	// while a resident instance waits for documents.
	var aReadOnly = !app.documents.length && !anOptions.remove && !anOptions.resident && !anOptions.window;

	function openFailed(theError) {
		if (isBusy(theError)) {
			warn("the catalogue " + aPath + " is in use by another process (an import, or a running instance adding documents); not carried out: " +
				app.options.join(" ") + (app.documents.length ? " and the adding of " + app.documents.length + " files" : ""));
			app.exitStatus = kStatusBusy;
		}
		else
			fail("cannot open the catalogue " + (aPath || "") + ": " + theError.message);
	}

	function look(theCatalogue) {
		showQuery(theCatalogue, anOptions);
		if (anOptions.stats)
			Output.statistics(theCatalogue, anOptions.stats == "detail");
	}

	// A later start that only looks while the running instance writes the catalogue (an import)
	// asks it to let go of the catalogue between two documents, and tries to open it for reading
	// every kLookRetryMs, asking again every kAskAgainMs, for kLookPatienceMs at most. An instance
	// that keeps the catalogue open (a window) does not take the request, and the start ends with
	// kStatusBusy at once.
	var kAskAgainMs = 500, kLookPatienceMs = 10000;
	function lookWhenLetIn(theStarted, theAsked) {
		var aCatalogue;
		try {
			aCatalogue = new Catalogue(aPath, true);
		}
		catch (e) {
			var aNow = Date.now();
			if (!isBusy(e) || aNow - theStarted >= kLookPatienceMs) {
				openFailed(e);
				return;
			}
			if (aNow - theAsked >= kAskAgainMs) {
				app.askRelease([aPath]);
				theAsked = aNow;
			}
			app.setTimeout(function () { lookWhenLetIn(theStarted, theAsked); }, kLookRetryMs);
			return;
		}
		try {
			look(aCatalogue);
		}
		catch (e) {
			fail(e.message);
		}
		finally {
			aCatalogue.close();
		}
	}

	try {
		aPath = libraryPath(anOptions);
		aHeld.catalogue = new Catalogue(aPath, aReadOnly);
	}
	catch (e) {
		if (isBusy(e) && aReadOnly && !app.firstInstance && app.askRelease([aPath]))
			lookWhenLetIn(Date.now(), Date.now());
		else
			openFailed(e);
		return;
	}

	var aComplete = true;
	try {
		if (app.documents.length)
			aComplete = addAll(aHeld, app.documents, anOptions, anOptions.resident);
		if (aComplete && anOptions.remove)
			removeAll(aHeld.catalogue, anOptions.remove);
		if (aComplete)
			look(aHeld.catalogue);
	}
	catch (e) {
		fail(e.message);
	}
	// Undefined when it could not be opened again after letting readers in.
	var aCatalogue = aHeld.catalogue;
	if (!aCatalogue)
		return;
	if (!aComplete) {
		aCatalogue.close();
		app.quit(128 + app.interrupted());
		return;
	}

	// The window keeps the catalogue open while it shows it, and adds what later starts hand over.
	if (anOptions.window) {
		Nuv.include(app.folder + "/window/window.js");
		LibraryWindow.run(app, aCatalogue, anOptions, function (thePaths) {
			addAll({ catalogue: aCatalogue, letIn: false }, thePaths, anOptions, true);
		});
		return;
	}

	aCatalogue.close();
	aCatalogue = undefined;

	// Documents that later starts hand over while this instance runs. The catalogue is open only
	// while they are added, so that other starts can read it meanwhile; one that is busy (a reader
	// at that moment) is tried again a little later.
	var addHandedOver = function (thePaths, theTry) {
		var aTarget = { catalogue: undefined, letIn: true };
		try {
			aTarget.catalogue = new Catalogue(aPath);
		}
		catch (e) {
			if (isBusy(e) && theTry < kRetries) {
				app.setTimeout(function () { addHandedOver(thePaths, theTry + 1); }, kRetryMs);
				return;
			}
			fail("cannot add " + thePaths.join(", ") + ": " + e.message);
			return;
		}
		try {
			addAll(aTarget, thePaths, anOptions, anOptions.resident);
		}
		finally {
			if (aTarget.catalogue)
				aTarget.catalogue.close();
		}
	};
	app.onOpenDocuments = function (thePaths) {
		addHandedOver(thePaths, 0);
	};
	if (!anOptions.resident)
		return;
	out("resident: adding the documents later starts hand over (" + aPath + ")");
	app.onInterrupt = function (theSignal) {
		app.quit(128 + theSignal);
	};
	app.hold();
})(Nuv.application);
