// Result sets: the identifiers of one database's records in `data` (a list of identifiers while
// they are few, a bitmap beyond; see bitmap.h), listed on demand
// into a result list (`contents`) that can be reordered. Sets made by and, or and not are held
// in memory whatever their operands are.
(function (host) {
	var result = xdb.result = {
		db: null,
		data: null,
		contents: null,

		count: host["xdb.result.count"],
		addID: host["xdb.result.addID"],
		removeID: host["xdb.result.removeID"],
		testID: host["xdb.result.testID"],
		buildAux: host["xdb.result.buildAux"],
		_and: host["xdb.result._and"],
		_or: host["xdb.result._or"],
		_not: host["xdb.result._not"],
		sort: host["xdb.result.sort"],
		unique: host["xdb.result.unique"],

		addArray: function (theArray) {
			for (var i = 0; i < theArray.length; i++)
				this.addID(theArray[i]);
		},
		adjust: function () {
			this.data.adjust(this.db.nextID);
		},
		and: function (theResult) {
			return new xdb.Result(this.db)._and(this, theResult);
		},
		or: function (theResult) {
			return new xdb.Result(this.db)._or(this, theResult);
		},
		// The complement holds only identifiers of records the database has: the bits of
		// identifier 0, of deleted records and of identifiers never given out stay clear.
		not: function () {
			var aResult = new xdb.Result(this.db)._not(this);
			var aLive = this.db && this.db._liveSet ? this.db._liveSet() : undefined;
			return aLive ? aResult._and(aResult, aLive) : aResult;
		},
		// The list is kept only once it is filled: a list that could not be had raises in
		// buildAux and is not mistaken for an empty set by the next build.
		build: function (theID) {
			if (!this.contents) {
				var aContents = new this._Content(this.count());
				this.buildAux(aContents);
				this.contents = aContents;
			}
			return this.contents;
		},
		invalidate: function () {
			if (this.contents)
				delete this.contents;
		},
		getID: function (theIndex) {
			return this.build().getAt(theIndex);
		},
		// A position outside the list (getAt gives -1) has no record.
		getRecord: function (theIndex) {
			var anID = this.build().getAt(theIndex);
			return anID > 0 ? this.db.getRecord(anID) : undefined;
		},
		eachID: function (theCallback) {
			var aContents = this.build();
			var aLength = aContents.length;
			for (var i = 0; i < aLength; i++) {
				var aResult = theCallback.call(undefined, aContents.getAt(i));
				if (aResult != undefined)
					return aResult;
			}
			return undefined;
		},
		// Each record is what this.db.getRecord(id) gives when the callback is called
		// (xdb._RecordFinder looks up runs of identifiers at once while it can tell so).
		eachRecordUp: function (theCallback) {
			var aContents = this.build();
			var aLength = aContents.length;
			var aFinder = new xdb._RecordFinder(aContents, 1);
			for (var i = 0; i < aLength; i++) {
				var anID = aContents.getAt(i);
				var aResult = theCallback.call(undefined, anID, aFinder.record(this.db, i, anID));
				if (aResult != undefined)
					return aResult;
			}
			return undefined;
		},
		eachRecordDown: function (theCallback) {
			var aContents = this.build();
			var aFinder = new xdb._RecordFinder(aContents, -1);
			for (var i = aContents.length - 1; i >= 0; i--) {
				var anID = aContents.getAt(i);
				var aResult = theCallback.call(undefined, anID, aFinder.record(this.db, i, anID));
				if (aResult != undefined)
					return aResult;
			}
			return undefined;
		},
		reverse: function () {
			this.build().reverse();
		},
		sortID: function (theCallback) {
			this.build().sort(theCallback);
		},
		// A plain array of the records in list order, each carrying `__id`, sorted by
		// theCallback; the set's own order is unchanged.
		sortRecord: function (theCallback) {
			var aContents = this.build();
			var anArray = new Array(aContents.length);
			var aFinder = new xdb._RecordFinder(aContents, 1);
			for (var i = 0; i < anArray.length; i++) {
				var anID = aContents.getAt(i);
				var aRecord = aFinder.record(this.db, i, anID);
				if (aRecord) {
					aRecord.__id = anID;
					anArray[i] = aRecord;
				}
			}
			return anArray.sort(theCallback);
		},
		close: function () {
			this.data.close();
		},
		flush: function () {
			this.data.flush();
		}
	};
	// The system's own addID and invalidate as bound here, where no assignment reaches them: while
	// a set's methods are still these, searches put identifiers straight into its bitmap.
	Object.defineProperty(result, "_ownAddID", { value: result.addID });
	Object.defineProperty(result, "_ownInvalidate", { value: result.invalidate });
	Object.defineProperty(result, "database", {
		get: function () { return this.db; },
		configurable: true
	});

	var content = result._content = host["xdb.result._content"];
	content.length = 0;
	content.getAt = host["xdb.result._content.getAt"];
	content.reverse = host["xdb.result._content.reverse"];
	content.sort = host["xdb.result._content.sort"];
	result._Content = host["xdb.result._Content"];
	result._Content.prototype = content;

	var inMemory = result._result = host["xdb.result._result"];
	inMemory.adjust = host["xdb.result._result.adjust"];
	inMemory.close = host["xdb.result._result.close"];
	inMemory.flush = function () {};
	result._Result = host["xdb.result._Result"];
	result._Result.prototype = inMemory;

	var inFile = result._bitmap = host["xdb.result._bitmap"];
	inFile.adjust = host["xdb.result._bitmap.adjust"];
	inFile.close = host["xdb.result._bitmap.close"];
	inFile.flush = host["xdb.result._bitmap.flush"];
	result._Bitmap = host["xdb.result._Bitmap"];
	result._Bitmap.prototype = inFile;

	xdb.Result = function (theDatabase) {
		this.db = theDatabase;
		this.data = new this._Result(theDatabase.nextID);
	};
	xdb.Result.prototype = result;

	// A file of the database itself (its records, its primary or a secondary index file, by any
	// path or link that leads to it) is refused: the bitmap would overwrite it.
	xdb.Bitmap = function (theDatabase, thePath) {
		var anInfo = FileSystem.getFileInfo(String(thePath));
		if (anInfo && theDatabase.path !== undefined) {
			var aFiles = [theDatabase.path + ".xdb", theDatabase.path + ".xdi"];
			if (theDatabase.indexes)
				theDatabase.indexes.items.forEach(function (theIndex) {
					aFiles.push(theDatabase.path + "_" + theIndex.name + ".xdi");
				});
			aFiles.forEach(function (theFile) {
				var aFileInfo = FileSystem.getFileInfo(theFile);
				if (aFileInfo && aFileInfo.identity == anInfo.identity)
					throw Nuv.Error.Native(xdb._errno.EINVAL, "xdb.Bitmap: " + thePath +
						" is a file of the database " + theDatabase.path);
			});
		}
		this.db = theDatabase;
		this.data = new this._Bitmap(theDatabase.nextID, thePath);
	};
	xdb.Bitmap.prototype = result;
})(this["@"]);
