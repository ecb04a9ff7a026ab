// The catalogue: one record per document, in a database whose indexes the records declare
// through their key methods.
//
// A document record:
//   path      absolute path of the file, without "." or ".." components. A file name that is not
//             valid UTF-8 keeps each of its other bytes B as the character U+DC00 + B (the
//             runtime's path text), so it lists, prints and removes as it is on disk
//   title     see titleOf in text.js; the file's name when the file says nothing
//   type      the file name's extension in lower case ("" when it has none); for a gzip file
//             ("ls.1.gz") the extension inside ("1")
//   text      whether the file reads as text (UTF-8 without NUL bytes in its first 64 KB,
//             decompressed for .gz)
//   size      bytes on disk
//   modified  modification time, milliseconds since 1970
//   words     the distinct words of the title (wordsOf in text.js)
//   content   the distinct words of the first 64 KB of a text document, separated by spaces
//             ("" for other files)
var Catalogue = (function () {
	var kProbeBytes = 65536;
	// The words of added documents (title and content) wait in memory, word by word, and go into
	// their indexes in word order once kBatchWords of them wait (or at flush and close): an index
	// then meets its keys in order, page after page, instead of one page per word of every
	// document. Each pass reads the pages it touches once, so few large passes keep an import
	// linear: about 5,000 manual pages per pass, some 40 MB of memory.
	var kBatchWords = 1000000;
	var kWordIndexes = ["byWord", "byContent"];
	// While a document is inserted, its words go to these postings (index name -> Nuv.Postings)
	// instead of the indexes, and gDeferredWords counts them; gDeferred is undefined otherwise.
	var gDeferred;
	var gDeferredWords = 0;

	// Reports theWords (distinct words separated by spaces) of the record theID to theTarget, or
	// keeps them in gDeferred[theIndex] while a document is inserted.
	function reportWords(theIndex, theWords, theID, theTarget) {
		if (gDeferred) {
			gDeferredWords += gDeferred[theIndex].add(theWords, theID);
			return;
		}
		var aWords = theWords ? theWords.split(" ") : [];
		for (var i = 0; i < aWords.length; i++)
			theTarget.handle(aWords[i], theID);
	}

	var Document = function (thePath, theInfo, theBytes) {
		this.path = thePath;
		var aName = thePath.substring(thePath.lastIndexOf("/") + 1);
		var aCompressed = /\.gz$/i.test(aName);
		var aStem = aCompressed ? aName.substring(0, aName.length - 3) : aName;
		var aDot = aStem.lastIndexOf(".");
		this.type = aDot > 0 ? aStem.substring(aDot + 1).toLowerCase() : "";
		var aText = Text.decode(theBytes);
		this.text = aText !== undefined;
		this.title = (aText && Text.titleOf(aText, thePath, this.type)) || aName;
		this.size = theInfo.size;
		this.modified = theInfo.modified.getTime();
		this.words = Text.wordsOf(this.title);
		this.content = aText ? Text.contentWordsOf(aText) : "";
	};

	// Key methods: each reports the record's keys to the index of the same name.
	Document.prototype = {
		byPath: function (theID, theTarget) { theTarget.handle(this.path, theID); },
		byTitle: function (theID, theTarget) { theTarget.handle(this.title, theID); },
		byType: function (theID, theTarget) { theTarget.handle(this.type, theID); },
		bySize: function (theID, theTarget) { theTarget.handle(this.size, theID); },
		byModified: function (theID, theTarget) { theTarget.handle(this.modified, theID); },
		byWord: function (theID, theTarget) {
			reportWords("byWord", (this.words || []).join(" "), theID, theTarget);
		},
		byContent: function (theID, theTarget) {
			reportWords("byContent", this.content || "", theID, theTarget);
		}
	};
	// Pages of 4 KB and more, and a cache of 32 pages per index: a third of the page reads and
	// writes of the smallest pages with five cached. The content words, which take their keys in
	// word order in large passes (kBatchWords), have 32 KB pages, 16 of them cached (the memory of
	// 64 pages of 8 KB): fewer, fuller pages per pass. Over /usr/share/man their passes took
	// 3.1 to 3.4 s of processor time instead of 4.3 s with 8 KB pages, and adding one manual page
	// to that catalogue stays at about 0.1 s.
	var kIndexes = [
		{ name: "byPath", flags: xdb.caseSensitive, params: { keySize: 252, defaultSize: 8192, cacheSize: 32 } },
		{ name: "byTitle", flags: xdb.caseInsensitive, params: { keySize: 96, defaultSize: 4096, cacheSize: 32 } },
		{ name: "byType", flags: xdb.caseInsensitive, params: { keySize: 16, defaultSize: 4096, cacheSize: 32 } },
		{ name: "bySize", flags: xdb.numberIndex, params: { defaultSize: 4096, cacheSize: 32 } },
		{ name: "byModified", flags: xdb.numberIndex, params: { defaultSize: 4096, cacheSize: 32 } },
		{ name: "byWord", flags: xdb.caseInsensitive, params: { keySize: 32, defaultSize: 4096, cacheSize: 32 } },
		{ name: "byContent", flags: xdb.caseInsensitive, params: { keySize: 32, defaultSize: 32768, cacheSize: 16 } }
	];

	var grammar = new XML.Grammar("urn:bramwick:library");
	grammar.add("document", Document.prototype);

	// The first 64 KB of the file's content (decompressed for .gz), or undefined when the file
	// cannot be read.
	function readProbe(thePath) {
		if (/\.gz$/i.test(thePath)) {
			var aChunk = FileSystem.readGzipChunk(thePath, kProbeBytes);
			if (aChunk)
				return aChunk;
		}
		return FileSystem.readChunk(thePath, kProbeBytes);
	}

	// --- The catalogue ---------------------------------------------------------------------------

	// Opens the catalogue at thePath, made when missing; theReadOnly opens an existing catalogue
	// for reading only, beside other readers (and throws when there is none yet).
	var Catalogue = function (thePath, theReadOnly) {
		this.path = thePath;
		this._words = undefined;  // words waiting for their indexes (see kBatchWords)
		this._waiting = 0;        // their number
		this.db = new xdb.Database();
		this.db.setGrammars([grammar], 0);
		if (theReadOnly) {
			if (!this.db.exist(thePath))
				throw new Error("no catalogue yet (add documents first)");
			this.db.open(thePath, xdb.readOnly);
			return;
		}
		var aFolder = thePath.substring(0, thePath.lastIndexOf("/"));
		if (aFolder)
			FileSystem.makeDirectory(aFolder);
		if (this.db.exist(thePath))
			this.db.open(thePath);
		else
			this.db.create(thePath);
		// Declarations lost with a damaged trailer, or added since the catalogue was made, are
		// made (and filled from the records).
		for (var i = 0; i < kIndexes.length; i++) {
			var anIndex = kIndexes[i];
			if (!this.db.indexes.hasIndex(anIndex.name))
				this.db.createIndex(anIndex.name, anIndex.flags, anIndex.params);
		}
	};

	Catalogue.Document = Document;

	Catalogue.prototype = {
		close: function () {
			this.flushWords();
			this.db.close();
		},
		flush: function () {
			this.flushWords();
			this.db.flush();
		},
		// Puts the title and content words that wait into their indexes.
		flushWords: function () {
			if (!this._words)
				return;
			var aWords = this._words;
			this._words = undefined;
			this._waiting = 0;
			var self = this;
			kWordIndexes.forEach(function (aName) {
				var anIndex = self.db.indexes.getIndex(aName);
				// One insertion per word, with all its identifiers, in word order.
				aWords[aName].drain(function (aWord, anIDs) {
					anIndex.insert(aWord, anIDs);
				});
			});
		},
		// The identifier of the document at thePath, or undefined.
		find: function (thePath) {
			var aFound;
			this.db.search("byPath", thePath).eachRecordUp(function (theID, aRecord) {
				if (aRecord && aRecord.path == thePath) {
					aFound = theID;
					return true;
				}
			});
			return aFound;
		},
		// Adds the file at thePath (absolute and normalised), or updates its record when it is
		// there already and its size or time changed. Returns { id, record, state } with state
		// "added", "changed" or "unchanged"; throws an Error when the file cannot be read.
		// theNew tells that the catalogue has no document at thePath: it is not looked for.
		add: function (thePath, theInfo, theNew) {
			var anInfo = theInfo || FileSystem.getFileInfo(thePath);
			if (!anInfo || !anInfo.file)
				throw new Error("not a file");
			var anID = theNew ? undefined : this.find(thePath);
			if (anID !== undefined) {
				var anOld = this.db.getRecord(anID);
				if (anOld && anOld.size == anInfo.size && anOld.modified == anInfo.modified.getTime() &&
					anOld.content !== undefined)
					return { id: anID, record: anOld, state: "unchanged" };
			}
			var aBytes = readProbe(thePath);
			if (!aBytes)
				throw new Error("cannot read the file");
			var aRecord = new Document(thePath, anInfo, aBytes);
			if (anID === undefined)
				return { id: this._insert(aRecord), record: aRecord, state: "added" };
			this.db.updateRecord(anID, aRecord);
			return { id: anID, record: aRecord, state: "changed" };
		},
		_insert: function (theRecord) {
			if (!this._words) {
				this._words = {};
				for (var i = 0; i < kWordIndexes.length; i++)
					this._words[kWordIndexes[i]] = new Nuv.Postings();
			}
			gDeferred = this._words;
			gDeferredWords = 0;
			try {
				var anID = this.db.insertRecord(theRecord);
			}
			finally {
				gDeferred = undefined;
			}
			this._waiting += gDeferredWords;
			if (this._waiting >= kBatchWords)
				this.flushWords();
			return anID;
		},
		remove: function (thePath) {
			this.flushWords();
			var anID = this.find(thePath);
			if (anID !== undefined)
				this.db.deleteRecord(anID);
			return anID;
		},
		// The records of the documents under the folder theFolder (absolute, normalised), as
		// [{ id, path }].
		under: function (theFolder) {
			this.flushWords();
			var aPrefix = theFolder == "/" ? "/" : theFolder + "/";
			var aFound = [];
			this.db.partialSearch("byPath", aPrefix).eachRecordUp(function (theID, aRecord) {
				if (aRecord && aRecord.path.substring(0, aPrefix.length) == aPrefix)
					aFound.push({ id: theID, path: aRecord.path });
			});
			return aFound;
		},
		count: function () {
			return this.db.count();
		},
		all: function () {
			return this.db.search();
		},
		// Documents whose title holds every one of theWords (words as wordsOf makes them).
		searchTitleWords: function (theWords) {
			this.flushWords();
			return this._every(theWords, function (aWord) {
				return this._search("byWord", aWord);
			});
		},
		// A search of an index that a catalogue opened for reading may lack (made by an older
		// version): nothing found there.
		_search: function (theIndex, theValue) {
			return this.db.indexes.hasIndex(theIndex) ? this.db.search(theIndex, theValue) : new xdb.Result(this.db);
		},
		// Documents whose title or content holds every one of theWords.
		searchWords: function (theWords) {
			this.flushWords();
			return this._every(theWords, function (aWord) {
				return this._search("byContent", aWord).or(this._search("byWord", aWord));
			});
		},
		_every: function (theWords, theSearch) {
			var aResult;
			for (var i = 0; i < theWords.length; i++) {
				var aMatch = theSearch.call(this, theWords[i]);
				aResult = aResult ? aResult.and(aMatch) : aMatch;
			}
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
		indexNames: function () {
			return kIndexes.map(function (anIndex) { return anIndex.name; });
		},
		getRecord: function (theID) {
			return this.db.getRecord(theID);
		}
	};

	return Catalogue;
})();
