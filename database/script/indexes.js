// Primary and secondary indexes, the set of a database's secondary indexes, and the optimizer
// that applies the difference between a record's old and new keys.
//
// Record key protocol: a record takes part in the secondary index named N when N is a property
// of the record whose value is not undefined. That property is a method: the index calls
// record[N].call(record, theID, target) and the method reports each key with
// target.handle(key, theID), any number of times.
(function (host) {
	var index = xdbBtree.index;
	// bulkBuild(theKeys, theIDs): fills an empty index with (key, identifier) pairs in one pass
	// (bulk_build.cpp); undefined, changing nothing, when the index has keys.
	index.bulkBuild = host["xdbBtree.index.bulkBuild"];

	// Copies a parameter from theParameters onto theIndex when theParameters has it as an own
	// property (the engine has no separate script-side view of properties).
	function copyParameter(theIndex, theParameters, theName) {
		if (Object.prototype.hasOwnProperty.call(theParameters, theName))
			theIndex[theName] = theParameters[theName];
		else if (theParameters.sandbox && theName in theParameters.sandbox)
			theIndex[theName] = theParameters.sandbox[theName];
	}

	// After a failed open: the file (if it was opened) is closed without writing anything to it,
	// and the index is back in its declared state, ready to be created anew.
	function releaseFailedOpen(theIndex) {
		xdbAtom.atomFile.close.call(theIndex);
		theIndex.cache = undefined;
		theIndex.root = undefined;
		theIndex.changes = 0;
	}

	// A file that may not be written is not recreated: that would fail too, and the database is
	// opened for reading instead.
	var isAccessError = xdb._isAccessError;

	// Index flags a file header may hold: the flag bits of xdb and 256 (float words). The kind bits
	// (unique, number, integer) of an index file must be those its declaration gives: pages of
	// one kind read as another's are not sound. A header that breaks either rule is damaged.
	var kIndexFlagBits = 0x17F, kIndexKindBits = xdb.uniqueIndex | xdb.numberIndex | xdb.integerIndex;
	xdb._indexFlagsProblem = function (theFlags, theKind) {
		if (theFlags & ~kIndexFlagBits)
			return "unknown index flags " + theFlags;
		if (theKind !== undefined && (theFlags & kIndexKindBits) != (theKind & kIndexKindBits))
			return "index flags " + theFlags + " are not those of its kind (" + theKind + ")";
		return undefined;
	};

	// Why the root, first free and overflow pages named by an open index's header cannot be its
	// pages (each must begin a page after the 48-byte header, within the file), or undefined.
	var kIndexHeaderSize = 48;
	function pagesProblem(theIndex) {
		var aSize = theIndex.getSize(), aPageSize = theIndex.pageSize;
		function isPage(theOffset) {
			return theOffset >= kIndexHeaderSize && theOffset < aSize &&
				(theOffset - kIndexHeaderSize) % aPageSize == 0;
		}
		if (!(aPageSize > 0) || !theIndex.root || !isPage(theIndex.root.offset))
			return "no root page";
		if (theIndex.free != -1 && !isPage(theIndex.free))
			return "free page " + theIndex.free + " is not a page";
		if (theIndex.overflow != -1 && !isPage(theIndex.overflow))
			return "overflow page " + theIndex.overflow + " is not a page";
		return undefined;
	}

	// Opens theIndex's file thePath + ".xdi" and checks its header's flags against theKind. When
	// the open fails, the index keeps the parameters it had before, not those of a damaged header,
	// so that it is created anew as it was declared.
	var kHeaderFields = ["flags", "keySize", "cacheSize", "pageEntries", "overflowEntries", "pageSize",
		"defaultSize"];
	function openIndexFile(theIndex, thePath, theKind) {
		var aBefore = kHeaderFields.map(function (theName) {
			return Object.prototype.hasOwnProperty.call(theIndex, theName) ? [theIndex[theName]] : undefined;
		});
		try {
			index.open.call(theIndex, thePath + ".xdi");
			var aProblem = xdb._indexFlagsProblem(theIndex.flags, theKind) || pagesProblem(theIndex);
			if (aProblem)
				throw new Error("damaged header: " + aProblem);
		}
		catch (e) {
			kHeaderFields.forEach(function (theName, i) {
				if (aBefore[i])
					theIndex[theName] = aBefore[i][0];
				else
					delete theIndex[theName];
			});
			throw e;
		}
	}

	// --- Primary index: record identifier -> offset of the record atom -------------------------

	var primary = xdb.primary;
	Object.setPrototypeOf(primary, index);
	primary.keySize = 4;
	primary.flags = xdb.uniqueIndex;
	primary.cacheSize = 2;
	primary.searchResult = undefined;
	primary.searchValue = undefined;
	primary.create = function (thePath, theFlags) {
		if (theFlags & xdb.forceOrdering) {
			if (theFlags & xdb.littleEndianOrdering)
				this.flags |= xdb.littleEndianOrdering;
			else
				this.flags &= ~xdb.littleEndianOrdering;
		}
		else
			this.flags |= this.getPlatformOrdering();
		index.create.call(this, thePath + ".xdi");
	};
	// Never throws: a file that cannot be opened is reported and the caller rebuilds the index.
	primary.open = function (thePath, theFlags) {
		try {
			openIndexFile(this, thePath, xdb.uniqueIndex);
			return true;
		}
		catch (e) {
			trace("# ERROR: Couldn't open " + thePath + ".xdi (" + e + ")\n");
			releaseFailedOpen(this);
			if (isAccessError(e))
				throw e;
			return false;
		}
	};
	primary.clean = function (thePath, theFlags) {
		this.close();
		this.create(thePath, theFlags);
	};
	primary.makePage = function (theOffset) {
		return new xdbBtree.IntegerPage(theOffset, this.pageSize, this.pageEntries, this.flags);
	};
	primary.eachUpLeaf = function (theFunction, theKey, theValues) {
		theFunction.call(theFunction, theKey, theValues);
	};
	primary.handle = function (theString, theID) {};
	xdb.Primary = function () {};
	xdb.Primary.prototype = primary;

	// --- Secondary indexes ---------------------------------------------------------------------

	var secondary = xdb.secondary = Object.create(index);
	secondary.keySize = 4;
	secondary.flags = 0;
	secondary.name = "";
	secondary._indexable = function (theObject) {
		return theObject !== undefined && theObject !== null && typeof theObject == "object" &&
			(this.name in theObject) && theObject[this.name] != undefined;
	};
	secondary._isIndex = function (theName) {
		return theName == this.name;
	};
	// The type of value an exact search of the index takes.
	secondary._keyType = "number";
	secondary._isType = function (theType) {
		return theType == "number";
	};
	// The index's identity of a key: keys equal after the index's own folding are one key.
	secondary._identity = function (theKey) {
		var aKey = this._key ? this._key(theKey) : theKey;
		return typeof aKey + ":" + aKey;
	};
	// The distinct keys a record reports, in the order reported. The record's method runs with
	// this index as its target and a collecting handle; the handle is restored on every path, and
	// an exception of the method ends the record's keys where it was thrown.
	//
	// A record contributes each distinct key once: identifier lists keep an identifier added twice
	// inline but once in an overflow chain, so a key reported twice would otherwise count twice or
	// once depending on where the list stands, and a later removal would leave a stale entry or
	// take the only one.
	secondary._keysOf = function (theObject, theID) {
		var aKeys = [], aSeen = {};
		var self = this;
		var aHandle = this.handle;
		this.handle = function (theKey) {
			var anIdentity = self._identity(theKey);
			if (!aSeen[anIdentity]) {
				aSeen[anIdentity] = true;
				aKeys.push(theKey);
			}
		};
		try {
			theObject[this.name].call(theObject, theID, this);
		}
		catch (e) {
			this._warn(theID, "its key method threw " + e);
		}
		finally {
			this.handle = aHandle;
		}
		return aKeys;
	};
	// What the key protocol swallows stays visible: one trace line per record and index.
	secondary._warn = function (theID, theText) {
		trace("# WARNING: index " + this.name + ", record " + theID + ": " + theText + "\n");
	};
	// Applies theOperation (insert or remove) to each key; the first exception (such as a unique
	// index refusing a duplicate key) ends it, and the keys before it stay applied.
	secondary._apply = function (theKeys, theID, theOperation) {
		var i = 0;
		try {
			for (; i < theKeys.length; i++)
				theOperation.call(this, theKeys[i], theID);
		}
		catch (e) {
			this._warn(theID, "key " + JSON.stringify(theKeys[i]) + " not " +
				(theOperation === this.insert ? "inserted" : "removed") + " (" + e + ")");
		}
	};
	// Values that are not objects (a record may be a string, a number, a boolean or null) carry
	// no keys.
	secondary._insert = function (theObject, theID) {
		if (this._indexable(theObject))
			this._apply(this._keysOf(theObject, theID), theID, this.insert);
	};
	secondary._remove = function (theObject, theID) {
		this._apply(this._keysOf(theObject, theID), theID, this.remove);
	};
	// Pairs collected for theIndex: the keys as it stores them (after its folding), the records'
	// identifiers, and, for a unique index that folds keys, the keys as the records report them,
	// which its refusals name (other indexes name their keys as stored). A record's pairs are
	// adjacent and in the order it reports them.
	xdb.KeyPairs = function (theIndex) {
		this.keys = [];
		this.ids = [];
		this.raw = theIndex._key && (theIndex.flags & xdb.uniqueIndex) ? [] : this.keys;
	};
	secondary._collect = function (thePairs, theObject, theID) {
		if (!this._indexable(theObject))
			return;
		var aKeys = this._keysOf(theObject, theID);
		for (var i = 0; i < aKeys.length; i++) {
			thePairs.keys.push(this._key ? this._key(aKeys[i]) : aKeys[i]);
			if (thePairs.raw !== thePairs.keys)
				thePairs.raw.push(aKeys[i]);
			thePairs.ids.push(theID);
		}
	};
	// Adds collected pairs to the index as inserting their records one after the other would: an
	// empty index is built in bulk, with the refusals of a unique index reported as _apply
	// reports them; an index that has keys takes each record's keys through _apply.
	secondary._addPairs = function (thePairs) {
		var self = this;
		var aResult = this.bulkBuild(thePairs.keys, thePairs.ids);
		if (aResult === undefined) {
			var aStart = 0, ids = thePairs.ids;
			for (var i = 1; i <= ids.length; i++) {
				if (i == ids.length || ids[i] !== ids[aStart]) {
					this._apply(thePairs.raw.slice(aStart, i), ids[aStart], this.insert);
					aStart = i;
				}
			}
			return;
		}
		aResult.refused.forEach(function (i) {
			self._warn(thePairs.ids[i], "key " + JSON.stringify(thePairs.raw[i]) +
				" not inserted (Error: BTree duplicate key!)");
		});
		aResult.deferred.forEach(function (i) {
			self._apply([thePairs.raw[i]], thePairs.ids[i], self.insert);
		});
	};
	// Exceptions of the key difference (such as a unique index refusing a key) reach the caller.
	secondary._update = function (theOld, theNew, theID) {
		var anOptimizer = new xdb.Optimizer();
		anOptimizer.toRemove = this._keysOf(theOld, theID);
		anOptimizer.toInsert = this._indexable(theNew) ? this._keysOf(theNew, theID) : [];
		anOptimizer.doInsert(this, theID);
	};
	// An exact search; string indexes check keys that fill their key field.
	secondary.searchExact = function (theKey, theDatabase, theResult) {
		return this.search(theKey, theResult);
	};
	secondary.handle = function () {};
	secondary.create = function (thePath, theFlag) {
		index.create.call(this, thePath + ".xdi");
	};
	secondary.open = function (thePath) {
		try {
			openIndexFile(this, thePath, this.flags);
		}
		catch (e) {
			trace("# ERROR: Couldn't open " + thePath + ".xdi (" + e + ")\n");
			releaseFailedOpen(this);
			throw e;
		}
	};
	secondary.parametrize = function (theParameters) {
		if (!theParameters)
			return;
		copyParameter(this, theParameters, "defaultSize");
		copyParameter(this, theParameters, "cacheSize");
		copyParameter(this, theParameters, "pageEntries");
		copyParameter(this, theParameters, "overflowEntries");
	};

	function initSecondary(theIndex, theName, theFlags, theParameters) {
		theIndex.name = theName;
		theIndex.flags = 0;
		if (theFlags)
			theIndex.flags |= theFlags;
		theIndex.parametrize(theParameters);
	}

	var stringSecondary = xdb.stringSecondary = Object.create(secondary);
	stringSecondary.keySize = 64;
	stringSecondary._keyType = "string";
	stringSecondary._isType = function (theType) {
		return theType == "string";
	};
	stringSecondary.makePage = function (theOffset) {
		return new xdbBtree.StringPage(theOffset, this.pageSize, this.pageEntries, this.flags, this.keySize);
	};
	// Case-insensitive string indexes store and look up lower-case keys.
	stringSecondary._key = function (theKey) {
		return (this.flags & xdb.caseSensitive) == 0 ? String(theKey).toLowerCase() : theKey;
	};
	stringSecondary.insert = function (theKey, theRawID) {
		return index.insert.call(this, this._key(theKey), theRawID);
	};
	stringSecondary.remove = function (theKey, theRawID) {
		return index.remove.call(this, this._key(theKey), theRawID);
	};
	stringSecondary.search = function (theKey, theResult) {
		return index.search.call(this, this._key(theKey), theResult);
	};
	stringSecondary.partialSearch = function (theKey, theResult) {
		return index.partialSearch.call(this, this._key(theKey), theResult);
	};
	// A key of keySize bytes or more fills the key field without an end, so the tree answers with
	// every key that agrees in those bytes. Each candidate is kept only when the record itself
	// reports the searched key. A record read back without the key method (the database was
	// given no grammar for it) cannot be checked and is kept; an identifier without a record is
	// dropped.
	stringSecondary.searchExact = function (theKey, theDatabase, theResult) {
		var aWanted = String(this._key(theKey));
		if (xdbBtree.keyTextLength(aWanted) < this.keySize)
			return this.search(theKey, theResult);
		var aCandidates = new xdb.Result(theDatabase);
		this.search(theKey, aCandidates);
		var self = this;
		aCandidates.eachID(function (theID) {
			var aRecord = theDatabase.getRecord(theID);
			if (aRecord === undefined)
				return;
			var isKey = function (theReported) { return String(self._key(theReported)) === aWanted; };
			if (!self._indexable(aRecord) || self._keysOf(aRecord, theID).some(isKey))
				theResult.addID(theID);
		});
	};
	// The key field holds keySize bytes rounded up to a multiple of 4, as the pages lay it out;
	// the page size is computed from the same figure.
	xdb.StringSecondary = function (theName, theFlags, theParameters) {
		initSecondary(this, theName, theFlags, theParameters);
		if (theParameters)
			copyParameter(this, theParameters, "keySize");
		var aKeySize = this.keySize;
		if (typeof aKeySize == "number" && aKeySize > 0 && Math.floor(aKeySize) === aKeySize)
			this.keySize = Math.ceil(aKeySize / 4) * 4;
	};
	xdb.StringSecondary.prototype = stringSecondary;

	var integerSecondary = xdb.integerSecondary = Object.create(secondary);
	integerSecondary.keySize = 4;
	integerSecondary.makePage = function (theOffset) {
		return new xdbBtree.IntegerPage(theOffset, this.pageSize, this.pageEntries, this.flags);
	};
	xdb.IntegerSecondary = function (theName, theFlags, theParameters) {
		initSecondary(this, theName, theFlags, theParameters);
	};
	xdb.IntegerSecondary.prototype = integerSecondary;

	var numberSecondary = xdb.numberSecondary = Object.create(secondary);
	numberSecondary.keySize = 8;
	numberSecondary.makePage = function (theOffset) {
		return new xdbBtree.NumberPage(theOffset, this.pageSize, this.pageEntries, this.flags);
	};
	xdb.NumberSecondary = function (theName, theFlags, theParameters) {
		initSecondary(this, theName, theFlags, theParameters);
	};
	xdb.NumberSecondary.prototype = numberSecondary;

	// --- The set of secondary indexes ----------------------------------------------------------

	var secondaries = xdb.secondaries;
	secondaries.items = [];
	xdb.Secondaries = function () {
		this.items = new Array();
	};
	xdb.Secondaries.prototype = secondaries;

	secondaries._find = function (theName) {
		var items = this.items;
		for (var i = 0; i < items.length; i++) {
			if (items[i]._isIndex(theName))
				return i;
		}
		return -1;
	};
	function makeIndex(theIndex, theFlags, theParams) {
		if (theFlags & xdb.numberIndex)
			return new xdb.NumberSecondary(theIndex, theFlags, theParams);
		if (theFlags & xdb.integerIndex)
			return new xdb.IntegerSecondary(theIndex, theFlags, theParams);
		return new xdb.StringSecondary(theIndex, theFlags, theParams);
	}
	// A name that would put the index file outside the database's folder (from a crafted or
	// damaged index table) is refused with a trace line: nothing is declared and the result is
	// undefined.
	secondaries.addIndex = function (theIndex, theFlags, theParams) {
		var aProblem = xdb._indexNameProblem(theIndex);
		if (aProblem) {
			trace("# ERROR: index name " + JSON.stringify(String(theIndex)) + " refused: " + aProblem + "\n");
			return undefined;
		}
		var anIndex = makeIndex(theIndex, theFlags, theParams);
		this.items.push(anIndex);
		return anIndex;
	};
	// Refuses, before anything changes, an index no page can hold: a key field of less than one
	// byte (a field of 0 bytes made every key equal), or entries of which five do not fit a page
	// of 16-bit sizes.
	secondaries.checkParameters = function (theIndex, theFlags, theParams) {
		var aProbe = makeIndex(theIndex, theFlags, theParams);
		var aKeySize = aProbe.keySize;
		if (typeof aKeySize != "number" || !(aKeySize >= 1) || Math.floor(aKeySize) !== aKeySize)
			throw new RangeError("createIndex: index " + theIndex + ": keySize " + String(aKeySize) +
				" is not a whole number of bytes from 1");
		try {
			aProbe.calculatePageSize();
		}
		catch (e) {
			throw new RangeError("createIndex: index " + theIndex + ": no page of at most 65535 bytes holds " +
				"five keys of " + aKeySize + " bytes with " + aProbe.pageEntries + " identifiers each");
		}
	};
	// An index whose file cannot be created is not declared.
	secondaries.create = function (thePath, theIndex, theFlags, theParams) {
		var anIndex = this.addIndex(theIndex, theFlags, theParams);
		try {
			anIndex.create(thePath + "_" + theIndex);
		}
		catch (e) {
			this._forget(anIndex, thePath + "_" + theIndex + ".xdi");
			throw e;
		}
		return anIndex;
	};
	// Undoes a declaration that failed: the index leaves `items`, its file is closed without
	// writing and deleted.
	secondaries._forget = function (theIndex, theFile) {
		var aFile = theFile || theIndex.filename;
		releaseFailedOpen(theIndex);
		if (aFile !== undefined)
			FileSystem.deleteFile(String(aFile));
		this.items = this.items.filter(function (theItem) { return theItem !== theIndex; });
	};
	secondaries.open = function (thePath) {
		var invalid = [];
		var items = this.items;
		for (var i = 0; i < items.length; i++) {
			var anIndex = items[i];
			try {
				anIndex.open(thePath + "_" + anIndex.name);
			}
			catch (e) {
				if (isAccessError(e))
					throw e;
				trace("# WARNING: creating index " + thePath + "_" + anIndex.name + "\n");
				anIndex.create(thePath + "_" + anIndex.name);
				invalid.push(anIndex);
			}
		}
		return invalid;
	};
	// Opens every declared index for reading only. An index whose file cannot be read is dropped
	// with a trace line: searches by its name then scan the records (its key method).
	secondaries.openForReading = function (thePath) {
		var kept = [];
		for (var i = 0; i < this.items.length; i++) {
			var anIndex = this.items[i];
			anIndex.readOnly = true;
			try {
				anIndex.open(thePath + "_" + anIndex.name);
				kept.push(anIndex);
			}
			catch (e) {
				trace("# WARNING: index " + thePath + "_" + anIndex.name +
					" left out of this open for reading\n");
			}
		}
		this.items = kept;
	};
	// Every index is closed (flushed) even when another fails; the first error is raised after.
	function eachIndex(theItems, theMethod) {
		var aFailure;
		theItems.forEach(function (theIndex) {
			try {
				theMethod.call(theIndex);
			}
			catch (e) {
				if (aFailure === undefined)
					aFailure = e;
			}
		});
		if (aFailure !== undefined)
			throw aFailure;
	}
	secondaries.close = function () {
		eachIndex(this.items, function () { this.close(); });
	};
	secondaries.flush = function () {
		eachIndex(this.items, function () { this.flush(); });
	};
	secondaries.clean = function (thePath) {
		var former = this.items;
		this.items = new Array();
		for (var i = 0; i < former.length; i++) {
			var old = former[i];
			old.close();
			var anIndex = this.addIndex(old.name, old.flags, old);
			anIndex.create(thePath + "_" + old.name);
		}
	};
	secondaries.deleteIndex = function (theIndex) {
		var i = this._find(theIndex);
		if (i < 0)
			return;
		var anIndex = this.items[i];
		anIndex.close();
		anIndex.deleteFile();
		this.items = this.items.slice(0, i).concat(this.items.slice(i + 1));
	};
	secondaries.getIndex = function (theName) {
		var i = this._find(theName);
		return i < 0 ? undefined : this.items[i];
	};
	secondaries.hasIndex = function (theName) {
		return this._find(theName) < 0 ? undefined : true;
	};
	secondaries.count = function (theIndex, onlyKey) {
		var anIndex = this.getIndex(theIndex);
		return anIndex ? anIndex.count(onlyKey) : undefined;
	};
	secondaries.statistics = function (theIndex) {
		var anIndex = this.getIndex(theIndex);
		return anIndex ? anIndex.statistics() : undefined;
	};
	secondaries.getSortingArray = function (theIndex, theNextID) {
		var anIndex = this.getIndex(theIndex);
		return anIndex ? anIndex.getSortingArray(theNextID) : undefined;
	};
	secondaries.insert = function (theObject, theID) {
		this.items.forEach(function (theIndex) {
			if (theIndex._indexable(theObject))
				theIndex._insert(theObject, theID);
		});
	};
	secondaries.remove = function (theObject, theID) {
		this.items.forEach(function (theIndex) {
			if (theIndex._indexable(theObject))
				theIndex._remove(theObject, theID);
		});
	};
	// theOld is undefined when the replaced record was a data record or did not exist: the new
	// record's keys are then simply inserted.
	secondaries.update = function (theOld, theNew, theID) {
		this.items.forEach(function (theIndex) {
			if (theIndex._indexable(theOld))
				theIndex._update(theOld, theNew, theID);
			else if (theIndex._indexable(theNew))
				theIndex._insert(theNew, theID);
		});
	};
	secondaries.optimizeIndex = function (thePath, theIndex) {
		var i = this._find(theIndex);
		if (i < 0)
			return undefined;
		var anIndex = this.items[i];
		var aStatistics = anIndex.statistics();
		var pages = aStatistics.adjustPageEntries();
		if (!(pages > 0))
			pages = anIndex.pageEntries;
		var overflows = aStatistics.adjustOverflowEntries();
		if (!(overflows > 0))
			overflows = anIndex.overflowEntries;
		if (overflows <= pages)
			overflows = 2 * pages;
		if (overflows <= 20)
			overflows = 20;
		if (pages == anIndex.pageEntries && overflows == anIndex.overflowEntries)
			return undefined;
		anIndex.close();
		anIndex.deleteFile();
		this.items = this.items.slice(0, i).concat(this.items.slice(i + 1));
		anIndex.pageEntries = pages;
		anIndex.overflowEntries = overflows;
		var aNew = this.addIndex(anIndex.name, anIndex.flags, anIndex);
		aNew.create(thePath + "_" + anIndex.name);
		return aNew;
	};

	// --- Optimizer: old keys versus new keys of one record --------------------------------------

	var optimizer = xdb.optimizer = {
		toRemove: undefined,
		toInsert: undefined
	};
	xdb.Optimizer = function () {
		this.toRemove = [];
		this.toInsert = [];
	};
	xdb.Optimizer.prototype = optimizer;
	optimizer.remove = function (theValue, theID) {
		this.toRemove.push(theValue);
	};
	optimizer.insert = function (theValue, theID) {
		this.toInsert.push(theValue);
	};
	// Applies the difference between the old keys and the new ones: keys only the old record
	// reported are removed, then keys only the new record reported are inserted; a key both
	// reported costs nothing, wherever it stands. (Comparing by position would remove a key that
	// merely moved, after inserting it again, and lose it from the index.)
	optimizer.doInsert = function (theIndex, theValue) {
		var aKeyOf = function (theKey) {
			if (theIndex._identity)
				return theIndex._identity(theKey);
			return typeof theKey + ":" + theKey;
		};
		var anOld = {}, aNew = {};
		this.toRemove.forEach(function (theKey) { anOld[aKeyOf(theKey)] = true; });
		this.toInsert.forEach(function (theKey) { aNew[aKeyOf(theKey)] = true; });
		var aDone = {};
		this.toRemove.forEach(function (theKey) {
			var aKey = aKeyOf(theKey);
			if (!aNew[aKey] && !aDone[aKey]) {
				aDone[aKey] = true;
				theIndex.remove(theKey, theValue);
			}
		});
		this.toInsert.forEach(function (theKey) {
			var aKey = aKeyOf(theKey);
			if (!anOld[aKey] && !aDone[aKey]) {
				aDone[aKey] = true;
				theIndex.insert(theKey, theValue);
			}
		});
	};
})(this["@"]);
