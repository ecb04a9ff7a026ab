// The library in a window: a runtime window (library.skin.xml) whose browser component shows the
// application's own page (page/). The page and the application talk only through the Browser's
// bridge: the page calls the functions published here under "library.", and the application
// calls the page's functions under "libraryPage." with callJSFunction.
//
// Page → application (every answer is a JSON text, since only plain values cross):
//   library.search(words, titlePrefix, type, sortKey, descending)
//                          runs the search and keeps its sorted result; {count, total}
//   library.rows(start, count)
//                          rows start .. start + count - 1 of the kept result:
//                          [{id, title, type, size, modified, path}]
//   library.open(id), library.openFolder(id)
//                          hands the document, or its folder, to the desktop's default
//                          handler; "" or a message saying why it could not
// Application → page:
//   libraryPage.documentsAdded(count)   documents were handed over: the page searches again
//   libraryPage.search(words, titlePrefix, type), libraryPage.sortBy(key, descending),
//   libraryPage.shownTitles(), libraryPage.isPainted()
//                                       the search box, the sort and the rows as a user sees
//                                       them (used by --snapshot and by tests)
var LibraryWindow = (function () {
	var kSortKeys = ["title", "type", "size", "modified", "path"];
	var kOpener = "xdg-open";

	function folderOf(thePath) {
		var aSlash = thePath.lastIndexOf("/");
		return aSlash > 0 ? thePath.substring(0, aSlash) : "/";
	}

	// The published functions, bound to one catalogue.
	function Session(theCatalogue) {
		this.catalogue = theCatalogue;
		this.result = null;
	}
	Session.prototype = {
		opener: kOpener,  // the program that opens a path with the desktop's default handler
		search: function (theWords, thePrefix, theType, theKey, theDescending) {
			var c = this.catalogue, aResult = null;
			var aText = String(theWords || "");
			var and = function (theOther) { aResult = aResult ? aResult.and(theOther) : theOther; };
			// Words too short or too long to be indexed find nothing, as on the command line.
			if (aText.trim()) and(c.searchWords(Text.searchWords(aText).words));
			if (thePrefix) and(c.searchTitlePrefix(String(thePrefix)));
			if (theType) and(c.searchType(String(theType)));
			if (!aResult) aResult = c.all();
			var aKey = kSortKeys.indexOf(theKey) >= 0 ? theKey : "title";
			this.result = c.sort(aResult, aKey, theDescending === true ? xdb.descending : xdb.ascending);
			return JSON.stringify({ count: this.result.count(), total: c.count() });
		},
		rows: function (theStart, theCount) {
			var aRows = [];
			if (!this.result) return "[]";
			var aStart = Math.max(0, Math.floor(Number(theStart) || 0));
			var anEnd = Math.min(this.result.count(), aStart + Math.max(0, Math.min(500, Math.floor(Number(theCount) || 0))));
			for (var i = aStart; i < anEnd; i++) {
				var r = this.result.getRecord(i);
				if (!r) continue;
				aRows.push({ id: this.result.getID(i), title: String(r.title), type: String(r.type || ""), size: r.size,
					modified: r.modified, path: String(r.path) });
			}
			return JSON.stringify(aRows);
		},
		pathOf: function (theID) {
			var aRecord = this.catalogue.getRecord(Number(theID));
			return aRecord ? String(aRecord.path) : null;
		},
		// "" when the handler was started, else a message for the user.
		openPath: function (thePath) {
			if (thePath === null) return "This document is no longer in the catalogue.";
			try {
				Nuv.spawn(this.opener, [thePath]);
				return "";
			} catch (e) {
				return "Cannot open " + thePath + ": " + this.opener + " is not available on this system (" + e.message + ").";
			}
		},
		open: function (theID) { return this.openPath(this.pathOf(theID)); },
		openFolder: function (theID) {
			var aPath = this.pathOf(theID);
			return this.openPath(aPath === null ? null : folderOf(aPath));
		}
	};

	// Opens the window of theFolder (this folder) on theCatalogue; theAdd(paths) adds documents
	// handed over by later starts. Throws when there is no display or the page cannot be shown.
	function open(theFolder, theCatalogue, theAdd) {
		var aSession = new Session(theCatalogue);
		var aPage = theFolder + "/page/index.html";
		if (!FileSystem.getFileInfo(aPage)) throw new Error("the library page " + aPage + " is missing");
		var aRoot = Nuvin.open(theFolder + "/library.skin.xml");
		var aComponent = aRoot.getComponent("page");
		var aBrowser = aComponent.data;
		if (!aBrowser) {
			aRoot.window.close();
			throw new Error("the library page could not be shown");
		}
		["search", "rows", "open", "openFolder"].forEach(function (theName) {
			aBrowser.addJSFunction("library." + theName, function () {
				return aSession[theName].apply(aSession, arguments);
			});
		});
		// -17: the first load, cancelled by the second below.
		aBrowser.notLoadedCallback = function (theError) {
			if (theError.code !== -17) trace("# ERROR: the library page could not be shown: " + theError.code + " " + theError.message + "\n");
		};
		// Published functions reach pages loaded afterwards: load the page again now that they are.
		aBrowser.setURI(aBrowser.getURI());
		var aWindow = {
			root: aRoot,
			component: aComponent,
			session: aSession,
			ready: function () { return aBrowser.callJSFunction("libraryPage.isReady", []) === "true"; },
			call: function (theName, theArguments) { return aBrowser.callJSFunction("libraryPage." + theName, theArguments || []); },
			documentsAdded: function (thePaths) {
				theAdd(thePaths);
				return this.call("documentsAdded", [thePaths.length]);
			},
			close: function () {
				var w = aRoot.window;
				aRoot.unload();
				if (!w.closed) w.close();
			}
		};
		return aWindow;
	}

	// `bramwick --window`: opens the window on theCatalogue (the documents of this start already
	// added) and keeps the application running until the window is closed; documents handed over
	// by later starts go through theAdd and appear in the window. With --snapshot=PATH the window
	// shows the search of the command line (--search, --title, --type), writes what it shows to
	// PATH as PNG and closes. Without a display it says so and ends with status 1.
	function run(theApp, theCatalogue, theOptions, theAdd) {
		var aWindow;
		try {
			aWindow = open(theApp.folder + "/window", theCatalogue, theAdd);
		} catch (e) {
			trace("bramwick: --window: " + (/no display/.test(e.message) ?
				"there is no display to open the window on (is DISPLAY set? xvfb-run -a gives one)" : e.message) + "\n");
			theApp.exitStatus = 1;
			theCatalogue.close();
			return;
		}
		var aClosed = false;
		var finish = function () {
			if (aClosed) return;
			aClosed = true;
			theApp.onOpenDocuments = null;
			aWindow.close();
			theCatalogue.close();
		};
		aWindow.root.window.onClose = function () { finish(); return true; };
		// SIGINT or SIGTERM closes the window and the catalogue cleanly.
		theApp.onInterrupt = function (theSignal) {
			finish();
			theApp.quit(128 + theSignal);
		};
		theApp.onOpenDocuments = function (thePaths) {
			var aFound = aWindow.documentsAdded(thePaths);
			theCatalogue.db.flush();
			if (aFound) Nuv.print("the window shows " + aFound + " documents found\n");
		};
		if (!Nuv.wait(30000, function () { return aWindow.ready(); })) {
			trace("bramwick: --window: the library page did not load\n");
			theApp.exitStatus = 1;
		} else if (typeof theOptions.snapshot !== "string") {
			Nuv.print("the library window is open: " + theCatalogue.count() + " documents\n");
			return;
		} else {
			aWindow.call("search", [typeof theOptions.search === "string" ? theOptions.search : "",
				typeof theOptions.title === "string" ? theOptions.title : "",
				typeof theOptions.type === "string" ? theOptions.type : ""]);
			Nuv.wait(10000, function () { return aWindow.call("isPainted") === "true"; });
			Nuv.wait(200);  // the window takes the engine's new frame
			aWindow.root.window.snapshot(theOptions.snapshot);
			Nuv.print("snapshot of the library window: " + theOptions.snapshot + "\n");
		}
		finish();
	}

	return { open: open, run: run, Session: Session };
})();
