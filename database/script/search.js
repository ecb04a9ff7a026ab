// Searches: by a declared secondary index (a walk of its B-tree, or a descent for a range), or by
// any record method through a full scan of the records, in which the primary index collects the
// identifiers of the records that report a matching key.
(function () {
	var primary = xdb.primary;
	var secondaries = xdb.secondaries;

	// --- Full scans ------------------------------------------------------------------------------

	// Keys reported by a record's method may be of any type: only strings are folded.
	function lowered(theKey) {
		return typeof theKey == "string" ? theKey.toLowerCase() : theKey;
	}

	primary.searchAll = function (theKey, theID) {
		this.searchResult.addID(theID);
	};
	primary.searchString = function (theKey, theID) {
		if (lowered(theKey) == this.searchValue)
			this.searchResult.addID(theID);
	};
	primary.searchNumber = function (theKey, theID) {
		if (theKey == this.searchValue)
			this.searchResult.addID(theID);
	};
	primary.searchRegExp = function (theKey, theID) {
		if (String(lowered(theKey)).match(this.searchValue))
			this.searchResult.addID(theID);
	};
	primary.searchFunction = function (theKey, theID) {
		if (this.searchValue.call(undefined, lowered(theKey)))
			this.searchResult.addID(theID);
	};
	primary.searchCaseSensitiveString = function (theKey, theID) {
		if (theKey == this.searchValue)
			this.searchResult.addID(theID);
	};
	primary.searchCaseSensitiveRegExp = function (theKey, theID) {
		if (String(theKey).match(this.searchValue))
			this.searchResult.addID(theID);
	};
	primary.searchCaseSensitiveFunction = function (theKey, theID) {
		if (this.searchValue.call(undefined, theKey))
			this.searchResult.addID(theID);
	};

	// Every identifier, through eachUp; while eachUp, eachUpNode and eachUpLeaf are the system's
	// own, _addKeysTo does that walk without a call into script per record when it can (readNode
	// the system's own, theResult's addID too).
	var ownEachUp = primary.eachUp, ownEachUpNode = primary.eachUpNode, ownEachUpLeaf = primary.eachUpLeaf;
	var addKeysTo = xdbBtree.index._addKeysTo;
	primary.fullScan = function (theResult) {
		if (this.eachUp === ownEachUp && this.eachUpNode === ownEachUpNode && this.eachUpLeaf === ownEachUpLeaf &&
				addKeysTo.call(this, this.root, theResult))
			return;
		this.eachUp(function (theID, theOffset) {
			theResult.addID(theID);
		});
	};

	// The comparison used for theValue: a false value selects every record that reports a key.
	primary._chooseHandle = function (theValue) {
		if (!theValue)
			return this.searchAll;
		var sensitive = (this.flags & xdb.caseSensitive) != 0;
		if (typeof theValue == "string") {
			if (sensitive)
				return this.searchCaseSensitiveString;
			this.searchValue = theValue.toLowerCase();
			return this.searchString;
		}
		if (typeof theValue == "number")
			return this.searchNumber;
		if (theValue instanceof RegExp)
			return sensitive ? this.searchCaseSensitiveRegExp : this.searchRegExp;
		return sensitive ? this.searchCaseSensitiveFunction : this.searchFunction;
	};

	// Scans every record; theFunction names the record method that reports keys. The primary
	// index's handle, searchValue and searchResult are restored even when a record's method or a
	// predicate throws.
	primary.fullScanSearch = function (theFunction, theValue, theResult) {
		var aHandle = this.handle;
		var self = this;
		this.searchResult = theResult;
		this.searchValue = theValue;
		try {
			this.handle = this._chooseHandle(theValue);
			var db = theResult.database;
			this.eachUp(function (theID, theOffset) {
				var record = db.readRecord(theOffset);
				if (record && typeof record == "object" && (theFunction in record))
					record[theFunction].call(record, theID, self);
			});
		}
		finally {
			this.handle = aHandle;
			this.searchValue = undefined;
			this.searchResult = undefined;
		}
	};

	// --- Searches by a declared index -------------------------------------------------------------

	secondaries.search = function (theIndex, theValue, theFile, theResult) {
		var anIndex = this.getIndex(theIndex);
		if (!anIndex)
			return;
		if (theValue === undefined || theValue === null)
			anIndex.filterSearch(undefined, theResult);
		else if (anIndex._isType(typeof theValue))
			anIndex.searchExact(theValue, theFile, theResult);
		else if (theValue instanceof RegExp)
			anIndex.filterSearch(function (theKey) { return String(theKey).match(theValue); }, theResult);
		else if (typeof theValue.call == "function")
			anIndex.filterSearch(function (theKey) { return theValue.call(undefined, theKey); }, theResult);
		else
			throw new TypeError("search: index " + theIndex + " takes a " + anIndex._keyType +
				", a RegExp or a function, not " + (typeof theValue == "object" ? "an object" : "a " + typeof theValue));
	};
	secondaries.searchKey = function (theIndex, theFunction, theResult) {
		var anIndex = this.getIndex(theIndex);
		if (anIndex)
			anIndex.searchKey(theFunction, theResult);
	};
	// Keys in [theLow, theHigh) of a declared index, by a descent that reads only the pages that
	// can hold them. An undefined or null bound leaves that side open; the others are of the
	// index's key type and are folded as the index folds its keys.
	secondaries.rangeSearch = function (theIndex, theLow, theHigh, theFile) {
		var aResult = new xdb.Result(theFile);
		var anIndex = this.getIndex(theIndex);
		if (!anIndex)
			return aResult;
		var aBounds = [theLow, theHigh].map(function (theBound) {
			if (theBound === undefined || theBound === null)
				return undefined;
			if (!anIndex._isType(typeof theBound))
				throw new TypeError("rangeSearch: index " + theIndex + " takes " + anIndex._keyType + " bounds, not " +
					(typeof theBound == "object" ? "an object" : "a " + typeof theBound));
			return anIndex._key ? anIndex._key(theBound) : theBound;
		});
		anIndex.rangeSearch(aBounds[0], aBounds[1], aResult);
		return aResult;
	};
	secondaries.partialSearch = function (theIndex, theValue, theFile) {
		var aResult = new xdb.Result(theFile);
		var anIndex = this.getIndex(theIndex);
		if (anIndex)
			anIndex.partialSearch(theValue, aResult);
		return aResult;
	};
})();
