// The library window on a small fixture catalogue: searches typed in the page, the rows read back,
// sorting, paging, documents handed over, opening documents, and catalogue text that looks like
// markup.
var source = Nuv.getenv("NUV_SOURCE_DIR");
Nuv.include(source + "/apps/library/text.js");
Nuv.include(source + "/apps/library/catalogue.js");
Nuv.include(source + "/apps/library/window/window.js");
var windowFolder = source + "/apps/library/window";

function freshFolder(theName) {
	var aPath = scratchPath(theName);
	FileSystem.makeDirectory(aPath);
	return aPath;
}

function write(thePath, theText) {
	FileSystem.writeChunk(thePath, new Chunk(theText));
	return thePath;
}

// A catalogue of the documents {name: first line}, and its window once the page is ready.
function openLibrary(theDocuments) {
	var aFolder = freshFolder("library");
	FileSystem.makeDirectory(aFolder + "/docs");
	var aCatalogue = new Catalogue(aFolder + "/catalogue");
	Object.keys(theDocuments).forEach(function (aName) {
		aCatalogue.add(write(aFolder + "/docs/" + aName, theDocuments[aName]));
	});
	var aWindow = LibraryWindow.open(windowFolder, aCatalogue, function (thePaths) {
		thePaths.forEach(function (aPath) { aCatalogue.add(aPath); });
	});
	assert(Nuv.wait(20000, function () { return aWindow.ready(); }), "the page did not get ready");
	return {
		folder: aFolder, catalogue: aCatalogue, window: aWindow,
		titles: function () { return JSON.parse(aWindow.call("shownTitles")); },
		page: function (theScript) { return aWindow.component.data.callJSFunction("eval", [theScript]); },
		close: function () { aWindow.close(); aCatalogue.close(); }
	};
}

var kFixture = {
	"a.txt": "The Hobbit, or There and Back Again\n",
	"b.txt": "Hobbit notes\n" + "x".repeat(5000),
	"c.md": "# Back matter\n",
	"d.txt": "Silmarillion\n" + "y".repeat(100)
};

test("a search typed in the page shows the matching titles and the counts", function () {
	var l = openLibrary(kFixture);
	try {
		// Everything, by title, before anything is typed.
		assertDeepEqual(l.titles(), ["Back matter", "Hobbit notes", "Silmarillion", "The Hobbit, or There and Back Again"]);
		// Typed as a user types: the input events run the search after a short pause.
		l.page("var w = document.getElementById('words'); w.value = 'hobbit'; w.dispatchEvent(new Event('input')); 0");
		assert(Nuv.wait(5000, function () { return l.titles().length === 2; }), "the typed search did not run");
		assertDeepEqual(l.titles(), ["Hobbit notes", "The Hobbit, or There and Back Again"]);
		assertEqual(l.window.call("counts"), "2 documents found of 4 in the catalogue");
		var cases = [
			[["back", "", ""], ["Back matter", "The Hobbit, or There and Back Again"]],
			[["hobbit back", "", ""], ["The Hobbit, or There and Back Again"]],
			[["", "the", ""], ["The Hobbit, or There and Back Again"]],
			[["", "", "md"], ["Back matter"]],
			[["hobbit", "", "md"], []],
			[["nothing-like-this", "", ""], []]
		];
		cases.forEach(function (aCase) {
			l.window.call("search", aCase[0]);
			assertDeepEqual(l.titles(), aCase[1], JSON.stringify(aCase[0]));
		});
	} finally {
		l.close();
	}
});

test("the column headers sort the rows; a second click reverses", function () {
	var l = openLibrary(kFixture);
	try {
		var click = function (theKey) { l.page("document.querySelector('th[data-key=" + theKey + "]').click(); 0"); };
		click("size");
		assertDeepEqual(l.titles(), ["Back matter", "The Hobbit, or There and Back Again", "Silmarillion", "Hobbit notes"]);
		click("size");
		assertDeepEqual(l.titles(), ["Hobbit notes", "Silmarillion", "The Hobbit, or There and Back Again", "Back matter"]);
		assertEqual(l.page("document.querySelector('th[data-key=size]').getAttribute('aria-sort')"), "descending");
		click("type");
		assertDeepEqual(l.titles().slice(0, 1), ["Back matter"]);  // md before txt
		l.window.call("sortBy", ["title", true]);
		assertDeepEqual(l.titles()[0], "The Hobbit, or There and Back Again");
	} finally {
		l.close();
	}
});

test("documents handed over appear in the open window", function () {
	var l = openLibrary(kFixture);
	try {
		l.window.call("search", ["hobbit", "", ""]);
		var aNew = write(l.folder + "/docs/e.txt", "Hobbit maps\n");
		assertEqual(l.window.documentsAdded([aNew]), "3");
		assertDeepEqual(l.titles(), ["Hobbit maps", "Hobbit notes", "The Hobbit, or There and Back Again"]);
		assertEqual(l.window.call("message"), "1 document handed over");
		assertEqual(l.window.call("counts"), "3 documents found of 5 in the catalogue");
	} finally {
		l.close();
	}
});

test("catalogue text and searches that look like markup are shown as text", function () {
	var aTitle = "Été \"quoted\" <b>bold</b> <img src=x onerror=\"window.hacked=1\"> & 'single'";
	// An HTML title written with entities is catalogued as the markup it spells.
	var anEscaped = aTitle.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
	var l = openLibrary({ "m.html": "<html><head><title>" + anEscaped + "</title></head></html>\n", "n.txt": "plain\n" });
	try {
		assertDeepEqual(l.titles().sort(), [aTitle, "plain"].sort());
		assertEqual(l.page("document.querySelectorAll('#results tbody b, #results tbody img').length"), "0");
		assertEqual(l.page("Array.from(document.querySelectorAll('#results tbody div')).some(function (d) { return d.textContent === " + JSON.stringify(aTitle) + "; })"), "true");
		// The search string crosses to the application whole: quotes, brackets, accents.
		l.window.call("search", ["été \"quoted\" <b>", "", ""]);
		assertDeepEqual(l.titles(), [aTitle]);
		assertEqual(l.page("document.getElementById('words').value"), "été \"quoted\" <b>");
		assertEqual(l.page("String(window.hacked)"), "undefined");
	} finally {
		l.close();
	}
});

test("long results are shown a page at a time", function () {
	var aDocuments = {};
	for (var i = 0; i < 250; i++) aDocuments["doc" + (1000 + i) + ".txt"] = "Report " + (1000 + i) + "\n";
	var l = openLibrary(aDocuments);
	try {
		assertEqual(l.window.call("counts"), "250 documents found of 250 in the catalogue");
		var aRows = function () { return Number(l.page("document.querySelectorAll('#results tbody tr').length")); };
		assertEqual(aRows(), 100);
		assertEqual(l.titles()[0], "Report 1000");
		l.page("document.getElementById('next').click(); 0");
		l.page("document.getElementById('next').click(); 0");
		assertEqual(aRows(), 50);
		assertEqual(l.titles()[0], "Report 1200");
		assertEqual(l.page("document.getElementById('range').textContent"), "201-250 of 250");
		assertEqual(l.page("document.getElementById('next').disabled"), "true");
		assertEqual(l.window.call("turn", [1]), "200");  // no page after the last
	} finally {
		l.close();
	}
});

test("opening a document or its folder goes to the opener; a missing opener is explained", function () {
	var l = openLibrary({ "a.txt": "Alpha\n" });
	try {
		l.window.session.opener = "true";  // found in PATH, does nothing
		var click = function (theButton) { l.page("document.querySelectorAll('#results tbody button')[" + theButton + "].click(); 0"); };
		click(0);
		assertEqual(l.window.call("message"), "");
		l.window.session.opener = "no-such-opener-bramwick";
		click(1);
		var aMessage = l.window.call("message");
		assert(/^Cannot open .*\/docs: no-such-opener-bramwick is not available on this system/.test(aMessage), aMessage);
		assert(/Cannot open .*\/docs\/a\.txt: /.test(l.window.session.open(l.window.session.result.getID(0))));
		assertEqual(l.window.session.open(99999), "This document is no longer in the catalogue.");
	} finally {
		l.close();
	}
});

test("a window folder without its page is refused before any window opens", function () {
	var aFolder = freshFolder("no-page");
	write(aFolder + "/library.skin.xml", FileSystem.readChunk(windowFolder + "/library.skin.xml").toString());
	var aCatalogue = new Catalogue(aFolder + "/catalogue");
	try {
		assertThrows(function () { LibraryWindow.open(aFolder, aCatalogue, function () {}); },
			/^the library page .*\/no-page-\d+\/page\/index\.html is missing$/);
	} finally {
		aCatalogue.close();
	}
});
