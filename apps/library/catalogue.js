// The catalogue: one record per document, in a database whose indexes the records declare
// through their key methods.
//
// A document record:
//   path      absolute path of the file
//   title     a text file's first non-empty line (at most kTitleLength characters), else the
//             file's name
//   type      the file name's extension in lower case ("" when it has none)
//   text      whether the file looks like text (UTF-8 without NUL bytes in its first 64 KB)
//   size      bytes
//   modified  modification time, milliseconds since 1970
//   words     the distinct words of the title, in lower case
var Catalogue = (function () {
	var kTitleLength = 200;
	var kProbeBytes = 65536;

	var Document = function (thePath, theInfo) {
		this.path = thePath;
		var aName = thePath.substring(thePath.lastIndexOf("/") + 1);
		var aDot = aName.lastIndexOf(".");
		this.type = aDot > 0 ? aName.substring(aDot + 1).toLowerCase() : "";
		var aLine = firstLine(thePath);
		this.text = aLine !== undefined;
		this.title = aLine ? aLine : aName;
		this.size = theInfo.size;
		this.modified = theInfo.modified.getTime();
		this.words = wordsOf(this.title);
	};

	// Key methods: each reports the record's keys to the index of the same name.
	Document.prototype = {
		byPath: function (theID, theTarget) { theTarget.handle(this.path, theID); },
		byTitle: function (theID, theTarget) { theTarget.handle(this.title, theID); },
		byType: function (theID, theTarget) { theTarget.handle(this.type, theID); },
		bySize: function (theID, theTarget) { theTarget.handle(this.size, theID); },
		byModified: function (theID, theTarget) { theTarget.handle(this.modified, theID); },
		byWord: function (theID, theTarget) {
			for (var i = 0; i < this.words.length; i++)
				theTarget.handle(this.words[i], theID);
		}
	};
	// Pages of 4 KB and more, and a cache of 32 pages per index: a third of the page reads and
	// writes of the smallest pages with five cached.
	var kIndexes = [
		{ name: "byPath", flags: xdb.caseSensitive, params: { keySize: 252, defaultSize: 8192, cacheSize: 32 } },
		{ name: "byTitle", flags: xdb.caseInsensitive, params: { keySize: 96, defaultSize: 4096, cacheSize: 32 } },
		{ name: "byType", flags: xdb.caseInsensitive, params: { keySize: 16, defaultSize: 4096, cacheSize: 32 } },
		{ name: "bySize", flags: xdb.numberIndex, params: { defaultSize: 4096, cacheSize: 32 } },
		{ name: "byModified", flags: xdb.numberIndex, params: { defaultSize: 4096, cacheSize: 32 } },
		{ name: "byWord", flags: xdb.caseInsensitive, params: { keySize: 32, defaultSize: 4096, cacheSize: 32 } }
	];

	var grammar = new XML.Grammar("urn:bramwick:library");
	grammar.add("document", Document.prototype);

	// The first non-empty line of a text file, or undefined when the file does not look like text.
	function firstLine(thePath) {
		var aChunk = FileSystem.readChunk(thePath, kProbeBytes);
		if (!aChunk)
			return undefined;
		var aBytes = new Uint8Array(aChunk.toArrayBuffer());
		if (aBytes.indexOf(0) >= 0)
			return undefined;
		var aText = aChunk.toString();
		// Invalid UTF-8 decodes to U+FFFD; a cut at the probe's end may split one character only.
		var aBad = (aText.match(/\uFFFD/g) || []).length;
		if (aBad > 1)
			return undefined;
		var aLines = aText.split(/\r?\n/);
		for (var i = 0; i < aLines.length; i++) {
			var aLine = aLines[i].trim();
			if (aLine.length)
				return aLine.length > kTitleLength ? aLine.substring(0, kTitleLength) : aLine;
		}
		return "";
	}

	function wordsOf(theText) {
		var aSeen = {};
		return theText.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(function (aWord) {
			if (aWord.length < 2 || aSeen[aWord])
				return false;
			aSeen[aWord] = true;
			return true;
		});
	}

	// --- The catalogue ---------------------------------------------------------------------------

	var Catalogue = function (thePath) {
		this.path = thePath;
		this.db = new xdb.Database();
		this.db.setGrammars([grammar], 0);
		var aFolder = thePath.substring(0, thePath.lastIndexOf("/"));
		if (aFolder)
			FileSystem.makeDirectory(aFolder);
		if (this.db.exist(thePath))
			this.db.open(thePath);
		else
			this.db.create(thePath);
		// Declarations lost with a damaged trailer are made again (and filled from the records).
		for (var i = 0; i < kIndexes.length; i++) {
			var anIndex = kIndexes[i];
			if (!this.db.indexes.hasIndex(anIndex.name))
				this.db.createIndex(anIndex.name, anIndex.flags, anIndex.params);
		}
	};

	Catalogue.Document = Document;
	Catalogue.wordsOf = wordsOf;

	Catalogue.prototype = {
		close: function () {
			this.db.close();
		},
		// The identifier of the document at thePath, or undefined.
		find: function (thePath) {
			var aFound;
			var self = this;
			this.db.search("byPath", thePath).eachID(function (theID) {
				var aRecord = self.db.getRecord(theID);
				if (aRecord && aRecord.path == thePath) {
					aFound = theID;
					return true;
				}
			});
			return aFound;
		},
		// Adds the file at thePath (an absolute path), or refreshes its record when it is already
		// there. Returns { id, record, added } or undefined when the path is not a readable file.
		add: function (thePath) {
			var anInfo = FileSystem.getFileInfo(thePath);
			if (!anInfo || !anInfo.file)
				return undefined;
			var aRecord = new Document(thePath, anInfo);
			var anID = this.find(thePath);
			if (anID === undefined)
				return { id: this.db.insertRecord(aRecord), record: aRecord, added: true };
			this.db.updateRecord(anID, aRecord);
			return { id: anID, record: aRecord, added: false };
		},
		remove: function (thePath) {
			var anID = this.find(thePath);
			if (anID !== undefined)
				this.db.deleteRecord(anID);
			return anID;
		},
		count: function () {
			return this.db.count();
		},
		all: function () {
			return this.db.search();
		},
		// Documents whose title holds every one of theWords.
		searchWords: function (theWords) {
			var aResult;
			var self = this;
			wordsOf(theWords.join(" ")).forEach(function (aWord) {
				var aMatch = self.db.search("byWord", aWord);
				aResult = aResult ? aResult.and(aMatch) : aMatch;
			});
			return aResult || new xdb.Result(this.db);
		},
		searchTitlePrefix: function (thePrefix) {
			return this.db.partialSearch("byTitle", thePrefix);
		},
		searchType: function (theType) {
			return this.db.search("byType", theType.replace(/^\./, ""));
		},
		// Orders theResult by theKey (title, type, size, modified or path).
		sort: function (theResult, theKey, theOrder) {
			var aName = { title: "byTitle", type: "byType", size: "bySize", modified: "byModified", path: "byPath" }[theKey];
			if (!aName)
				throw new Error("unknown key " + theKey + " (title, type, size, modified or path)");
			theResult.sort({ by: aName, order: theOrder }, { by: "byPath", order: xdb.ascending });
			return theResult;
		},
		statistics: function () {
			var self = this;
			return kIndexes.map(function (anIndex) {
				return { name: anIndex.name, entries: self.db.count(anIndex.name),
					keys: self.db.count(anIndex.name, true), statistics: self.db.statistics(anIndex.name) };
			});
		},
		getRecord: function (theID) {
			return this.db.getRecord(theID);
		}
	};

	return Catalogue;
})();
