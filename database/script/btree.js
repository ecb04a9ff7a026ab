// B-tree indexes: page objects, the index object with its page cache and free-page list, and the
// statistics used to tune an index. The tree operations are host functions; they call back into
// the index by name (readNode, makeNode, readOverflow, getOverflow, addFree, eachUpLeaf) and into
// pages (write), so an object that defines its own method of one of these names gets it called.
(function (host) {
	// Pages. Host data: one page buffer. `offset` is the page's place in the index file, `changes`
	// counts writes not yet flushed (an own property only while the page is dirty).
	var defaultPage = xdbBtree.defaultPage = host["xdbBtree.defaultPage"];
	defaultPage.changes = 0;
	defaultPage.read = host["xdbBtree.defaultPage.read"];
	defaultPage.writeData = host["xdbBtree.defaultPage.writeData"];
	defaultPage.getOffset = function () {
		return this.offset;
	};
	// Marks the page dirty and hands it to the index's cache; it reaches the disk when the cache
	// evicts or flushes it.
	defaultPage.write = function (theFile) {
		this.changes += 1;
		return theFile.writeCache(this);
	};
	defaultPage.flush = function (theFile) {
		if (this.changes != 0) {
			delete this.changes;
			this.writeData(theFile);
		}
	};

	var overflowPage = xdbBtree.overflowPage = Object.create(defaultPage);
	overflowPage.addEntry = host["xdbBtree.overflowPage.addEntry"];
	overflowPage.isFull = host["xdbBtree.overflowPage.isFull"];
	overflowPage.removeEntry = host["xdbBtree.overflowPage.removeEntry"];

	xdbBtree.DefaultPage = host["xdbBtree.DefaultPage"];
	xdbBtree.DefaultPage.prototype = defaultPage;
	xdbBtree.DefaultOverflowPage = host["xdbBtree.DefaultOverflowPage"];
	xdbBtree.DefaultOverflowPage.prototype = overflowPage;
	xdbBtree.IntegerPage = host["xdbBtree.IntegerPage"];
	xdbBtree.IntegerPage.prototype = defaultPage;
	xdbBtree.NumberPage = host["xdbBtree.NumberPage"];
	xdbBtree.NumberPage.prototype = defaultPage;
	xdbBtree.StringPage = host["xdbBtree.StringPage"];
	xdbBtree.StringPage.prototype = defaultPage;
	xdbBtree.OverflowPage = host["xdbBtree.OverflowPage"];
	xdbBtree.OverflowPage.prototype = overflowPage;

	// Sorting arrays: the rank of each identifier's key in key order.
	var sortingArray = xdbBtree.sortingArray = host["xdbBtree.sortingArray"];
	sortingArray.length = 0;
	sortingArray.index = 0;
	sortingArray.compare = host["xdbBtree.sortingArray.compare"];
	sortingArray.setValue = host["xdbBtree.sortingArray.setValue"];
	xdbBtree.SortingArray = host["xdbBtree.SortingArray"];
	xdbBtree.SortingArray.prototype = sortingArray;

	// Bytes of a text as a key holds it, the unit in which keys are compared: UTF-8, with U+0000
	// as two bytes and a lone surrogate as three.
	var keyTextLength = xdbBtree.keyTextLength = function (theText) {
		var aLength = 0;
		for (var i = 0; i < theText.length; i++) {
			var aCode = theText.charCodeAt(i);
			if (aCode == 0)
				aLength += 2;
			else if (aCode < 0x80)
				aLength += 1;
			else if (aCode < 0x800)
				aLength += 2;
			else if (aCode >= 0xD800 && aCode < 0xDC00 && i + 1 < theText.length &&
					(theText.charCodeAt(i + 1) & 0xFC00) == 0xDC00) {
				aLength += 4;
				i++;
			}
			else
				aLength += 3;
		}
		return aLength;
	};

	// The index object: an atom file of header and pages.
	var index = xdbBtree.index = Object.create(xdbAtom.atomFile);
	index.type = xdbAtom.signatureIO.parse("BTR@");
	index.flags = 1;
	index.keySize = -1;
	index.defaultSize = 1024;
	index.pageSize = -1;
	index.pageEntries = 20;
	index.overflowEntries = 60;
	index.cacheSize = 5;
	index.dataSize = 0;
	index.free = -1;
	index.overflow = -1;
	index.root = undefined;
	index.sortingArray = undefined;
	index.changes = 0;
	// True when open reads the file for reading only.
	index.readOnly = false;
	index.readHit = 0;
	index.readMissed = 0;
	index.writeHit = 0;
	index.writeMissed = 0;

	index.buildSortingNode = host["xdbBtree.index.buildSortingNode"];
	index.calculatePageSize = host["xdbBtree.index.calculatePageSize"];
	index.countNode = host["xdbBtree.index.countNode"];
	index.eachUpNode = host["xdbBtree.index.eachUpNode"];
	index.filterSearchNode = host["xdbBtree.index.filterSearchNode"];
	index.insert = host["xdbBtree.index.insert"];
	index.insertNode = host["xdbBtree.index.insertNode"];
	index.partialSearchNode = host["xdbBtree.index.partialSearchNode"];
	index.rangeSearchNode = host["xdbBtree.index.rangeSearchNode"];
	index.readFile = host["xdbBtree.index.readFile"];
	index.readFree = host["xdbBtree.index.readFree"];
	index.removeKey = host["xdbBtree.index.removeKey"];
	index.removeKeyID = host["xdbBtree.index.removeKeyID"];
	index.removeKeyNode = host["xdbBtree.index.removeKeyNode"];
	index.searchLeft = host["xdbBtree.index.searchLeft"];
	index.searchNode = host["xdbBtree.index.searchNode"];
	index.searchRight = host["xdbBtree.index.searchRight"];
	index.splitNode = host["xdbBtree.index.splitNode"];
	index.statsNode = host["xdbBtree.index.statsNode"];
	index.updateNode = host["xdbBtree.index.updateNode"];
	index.writeFileAux = host["xdbBtree.index.writeFileAux"];
	index.writeFree = host["xdbBtree.index.writeFree"];
	// The file access the host functions compare with the index's readDataAt and writeDataAt: while
	// they are these, pages and free records move by positioned I/O without a call into script.
	Object.defineProperty(index, "_ownReadDataAt", { value: xdbAtom.atomFile.readDataAt });
	Object.defineProperty(index, "_ownWriteDataAt", { value: xdbAtom.atomFile.writeDataAt });
	// The walk countNode compares with the index's countNode and readNode: while they are these, it
	// reads and counts the pages below the one it is given without calling either by name.
	Object.defineProperty(index, "_ownCountNode", { value: index.countNode });
	// The same for the walks of partialSearchNode and rangeSearchNode, which read the pages of the
	// index's cache and, for the others, its file.
	Object.defineProperty(index, "_ownPartialSearchNode", { value: index.partialSearchNode });
	// A full scan's walk of the primary index (search.js).
	Object.defineProperty(index, "_addKeysTo", { value: host["xdbBtree.index._addKeysTo"] });
	// The descent of removeKeyID goes on by itself while the index's removeKeyID is this one.
	Object.defineProperty(index, "_ownRemoveKeyID", { value: index.removeKeyID });
	// The values of many keys of the primary index in one call (database.js: record walks).
	Object.defineProperty(index, "_searchEach", { value: host["xdbBtree.index._searchEach"] });

	index.create = function (thePath) {
		usePages(this, this.cacheSize);
		this.free = -1;
		this.overflow = -1;
		this.pageSize = this.calculatePageSize();
		xdbAtom.atomFile.create.call(this, thePath);
		this.setOffset(0);
		this.writeFileAux();
		this.dataSize = this.getSize();
		this.root = this.makeNode();
		this.root.write(this);
		this.changes += 1;
	};
	// The end of the page area of a file of theFileSize bytes; page k is at 48 + k * pageSize,
	// after the header atom. A page freed before it was ever written has only its 8-byte freed-page
	// record on disk, so when it is the last page the file ends inside it; the area still holds
	// the whole page, and a new page must not overlap it.
	function pageAreaEnd(theIndex, theFileSize) {
		var aPages = Math.max(0, Math.ceil((theFileSize - 48) / theIndex.pageSize));
		return 48 + aPages * theIndex.pageSize;
	}
	index.open = function (thePath) {
		usePages(this, 0);
		xdbAtom.atomFile.open.call(this, thePath, this.readOnly);
		this.readFile();
		usePages(this, this.cacheSize);
		this.root = this.readNode(this.root);
		this.dataSize = pageAreaEnd(this, this.getSize());
	};
	index.close = function () {
		if (!hasPages(this))
			return;
		pageWrites += 1;
		this.flushCache();
		this.writeFile();
		xdbAtom.atomFile.close.call(this);
	};
	index.flush = function () {
		this.readHit = 0;
		this.readMissed = 0;
		this.writeHit = 0;
		this.writeMissed = 0;
		this.flushCache();
		this.writeFile();
	};
	index.writeFile = function () {
		if (this.changes != 0) {
			this.setOffset(0);
			this.writeFileAux();
			this.changes = 0;
		}
	};

	// Page allocation: the top of the free list, else the end of the page area.
	function newPageOffset(theIndex) {
		var anOffset;
		if (theIndex.free >= 0) {
			anOffset = theIndex.free;
			theIndex.free = theIndex.readFree(anOffset);
		}
		else {
			anOffset = theIndex.dataSize;
			theIndex.dataSize += theIndex.pageSize;
		}
		theIndex.changes += 1;
		return anOffset;
	}
	// Every kind of index makes its own pages.
	index.makePage = function (theOffset, theFlags, theKeySize) {
	};
	index.makeNode = function (theOffset) {
		if (theOffset !== undefined)
			return this.makePage(theOffset);
		return this.makePage(newPageOffset(this));
	};
	index.makeOverflow = function (theOffset) {
		if (theOffset === undefined)
			theOffset = newPageOffset(this);
		return new xdbBtree.OverflowPage(theOffset, this.pageSize, this.overflowEntries);
	};
	index.readNode = function (theOffset) {
		var aPage = this.readCache(theOffset);
		if (aPage === undefined) {
			aPage = this.makeNode(theOffset);
			aPage.read(this);
			this.appendCache(aPage);
		}
		return aPage;
	};
	Object.defineProperty(index, "_ownReadNode", { value: index.readNode });
	index.readOverflow = function (theOffset) {
		var aPage = this.readCache(theOffset);
		if (aPage === undefined) {
			aPage = this.makeOverflow(theOffset);
			aPage.read(this);
			this.appendCache(aPage);
		}
		return aPage;
	};
	Object.defineProperty(index, "_ownReadOverflow", { value: index.readOverflow });
	// The overflow page being filled; a full one is left behind for a new one.
	index.getOverflow = function () {
		var aPage;
		if (this.overflow < 0) {
			aPage = this.makeOverflow();
			this.overflow = aPage.offset;
		}
		else {
			aPage = this.readOverflow(this.overflow);
			if (aPage.isFull()) {
				aPage = this.makeOverflow();
				this.overflow = aPage.offset;
			}
		}
		return aPage;
	};
	// Drops the page without writing it and puts it on top of the free list.
	index.addFree = function (theOffset) {
		pageWrites += 1;
		this.deleteCache(theOffset);
		if (this.overflow == theOffset)
			this.overflow = -1;
		this.writeFree(theOffset, this.free);
		this.free = theOffset;
		this.changes += 1;
	};

	// The page cache: at most `cacheSize` pages, from the least recently used to the most recently
	// used; a page is in it at most once; dirty pages are written when evicted or when the cache is
	// flushed. It is kept as a PageOrder (`_pageMap`), in which finding, promoting and evicting a
	// page take the same time whatever `cacheSize` is. The `cache` property shows it as an array of `cacheSize` slots from the least
	// recently used (slot 0) to the most recently used, empty slots first; the first time a script
	// reads or assigns `cache`, that array (`_pageSlots`) becomes the cache of this index, and the
	// methods below work on its slots from then on.
	// The native table of where the index's identifier chains end belongs to the pages of one
	// cache: null until it is made, undefined while the index has no cache.
	function resetChainTails(theIndex, theHasCache) {
		Object.defineProperty(theIndex, "_chainTails",
			{ value: theHasCache ? null : undefined, writable: true, configurable: true });
	}
	// Cached pages by offset in use order: a Map from offset to a node { page, older, newer } of a
	// list from the least recently used (`oldest`) to the most recently used (`newest`). A hit
	// moves its node to the newest end without touching the Map (deleting and setting an entry
	// of a Map for every hit makes the engine rebuild its table over and over).
	function PageOrder() {
		this.nodes = new Map();
		this.oldest = null;
		this.newest = null;
	}
	PageOrder.prototype = {
		get size() {
			return this.nodes.size;
		},
		get: function (theOffset) {
			var aNode = this.nodes.get(theOffset);
			return aNode === undefined ? undefined : aNode.page;
		},
		has: function (theOffset) {
			return this.nodes.has(theOffset);
		},
		// The page of theOffset made the most recently used, or undefined.
		touch: function (theOffset) {
			var aNode = this.nodes.get(theOffset);
			if (aNode === undefined)
				return undefined;
			if (aNode !== this.newest) {
				this._unlink(aNode);
				this._append(aNode);
			}
			return aNode.page;
		},
		add: function (theOffset, thePage) {
			var aNode = { page: thePage, older: null, newer: null };
			this.nodes.set(theOffset, aNode);
			this._append(aNode);
		},
		remove: function (theOffset) {
			var aNode = this.nodes.get(theOffset);
			if (aNode === undefined)
				return;
			this.nodes.delete(theOffset);
			this._unlink(aNode);
		},
		oldestPage: function () {
			return this.oldest === null ? undefined : this.oldest.page;
		},
		// From the least recently used.
		forEach: function (theFunction) {
			for (var aNode = this.oldest; aNode !== null; aNode = aNode.newer)
				theFunction(aNode.page);
		},
		_unlink: function (theNode) {
			if (theNode.older !== null)
				theNode.older.newer = theNode.newer;
			else
				this.oldest = theNode.newer;
			if (theNode.newer !== null)
				theNode.newer.older = theNode.older;
			else
				this.newest = theNode.older;
			theNode.older = theNode.newer = null;
		},
		_append: function (theNode) {
			theNode.older = this.newest;
			if (this.newest !== null)
				this.newest.newer = theNode;
			else
				this.oldest = theNode;
			this.newest = theNode;
		}
	};
	// Page writes of every index (writeCache, addFree) and the opening, creation and closing of
	// any, counted from the start and never reset: what a page said may stand only while the
	// count has not moved, whichever index it belongs to.
	var pageWrites = 0;
	Object.defineProperty(xdbBtree, "_pageWrites", { get: function () { return pageWrites; } });
	function usePages(theIndex, theSize) {
		pageWrites += 1;
		resetChainTails(theIndex, true);
		theIndex._pageSlots = undefined;
		theIndex._pageMap = new PageOrder();
		// As an array of theSize slots would be: a size that is not an array length is a RangeError.
		theIndex._pageCapacity = new Array(theSize).length;
	}
	function hasPages(theIndex) {
		return theIndex._pageMap !== undefined || theIndex._pageSlots !== undefined;
	}
	function pagesToSlots(theIndex) {
		var aPages = theIndex._pageMap;
		var aSlots = [];
		for (var i = aPages.size; i < theIndex._pageCapacity; i++)
			aSlots.push(undefined);
		aPages.forEach(function (thePage) {
			aSlots.push(thePage);
		});
		theIndex._pageMap = undefined;
		theIndex._pageSlots = aSlots;
	}
	index._pageMap = undefined;
	index._pageSlots = undefined;
	index._pageCapacity = 0;
	Object.defineProperty(index, "cache", {
		get: function () {
			if (this._pageMap !== undefined)
				pagesToSlots(this);
			return this._pageSlots;
		},
		set: function (theCache) {
			resetChainTails(this, Object(theCache) === theCache);
			this._pageMap = undefined;
			this._pageSlots = theCache;
		},
		enumerable: true,
		configurable: true
	});
	// Whether the index has a cache (it is open or was closed), without turning it into slots.
	Object.defineProperty(index, "_hasCache", { value: function () { return hasPages(this); } });
	// The cached page of an offset (the first from the least recently used), or undefined, without
	// changing the cache's order or its counters.
	Object.defineProperty(index, "_cachedPage", {
		value: function (theOffset) {
			if (this._pageMap !== undefined)
				return this._pageMap.get(+theOffset);
			var aCache = this._pageSlots;
			for (var i = 0; i < aCache.length; i++) {
				var aPage = aCache[i];
				if (aPage !== undefined && aPage.offset == theOffset)
					return aPage;
			}
			return undefined;
		}
	});
	// The cached pages from the least recently used, for host functions that read them without
	// changing their order.
	Object.defineProperty(index, "_cachedPages", {
		value: function () {
			if (this._pageMap === undefined)
				return this._pageSlots;
			var aPages = [];
			this._pageMap.forEach(function (thePage) {
				aPages.push(thePage);
			});
			return aPages;
		}
	});

	function promote(theCache, theSlot) {
		var aPage = theCache[theSlot];
		var aLast = theCache.length - 1;
		for (var j = theSlot; j < aLast; j++)
			theCache[j] = theCache[j + 1];
		theCache[aLast] = aPage;
		return aPage;
	}
	index.readCache = function (theOffset) {
		var aPages = this._pageMap;
		if (aPages !== undefined) {
			var aFound = aPages.touch(+theOffset);
			if (aFound !== undefined) {
				this.readHit += 1;
				return aFound;
			}
			this.readMissed += 1;
			return undefined;
		}
		var aCache = this._pageSlots;
		for (var i = 0; i < aCache.length; i++) {
			var aPage = aCache[i];
			if (aPage !== undefined && aPage.offset == theOffset) {
				this.readHit += 1;
				return promote(aCache, i);
			}
		}
		this.readMissed += 1;
		return undefined;
	};
	index.writeCache = function (thePage) {
		pageWrites += 1;
		var aPages = this._pageMap;
		if (aPages !== undefined) {
			if (aPages.get(thePage.offset) === thePage) {
				this.writeHit += 1;
				aPages.touch(thePage.offset);
				return;
			}
		}
		else {
			var aCache = this._pageSlots;
			for (var i = 0; i < aCache.length; i++) {
				if (aCache[i] === thePage) {
					this.writeHit += 1;
					promote(aCache, i);
					return;
				}
			}
		}
		this.writeMissed += 1;
		this.appendCache(thePage);
	};
	index.appendCache = function (thePage) {
		var aPages = this._pageMap;
		// Offsets that are not plain numbers, or a second page of an offset, go to the slots, which
		// hold whatever they are given.
		if (aPages !== undefined && (typeof thePage.offset != "number" || thePage.offset != thePage.offset ||
				aPages.has(thePage.offset)))
			pagesToSlots(this);
		aPages = this._pageMap;
		if (aPages !== undefined) {
			if (aPages.size >= this._pageCapacity && aPages.size > 0) {
				var anOldest = aPages.oldestPage();
				anOldest.flush(this);
				aPages.remove(anOldest.offset);
			}
			aPages.add(thePage.offset, thePage);
			return;
		}
		var aCache = this._pageSlots;
		var aLast = aCache.length - 1;
		if (aCache[0] !== undefined)
			aCache[0].flush(this);
		for (var j = 1; j <= aLast; j++)
			aCache[j - 1] = aCache[j];
		aCache[aLast] = thePage;
	};
	index.deleteCache = function (theOffset) {
		var aPages = this._pageMap;
		if (aPages !== undefined) {
			aPages.remove(+theOffset);
			return;
		}
		var aCache = this._pageSlots;
		for (var i = 0; i < aCache.length; i++) {
			var aPage = aCache[i];
			if (aPage !== undefined && aPage.offset == theOffset) {
				var aLast = aCache.length - 1;
				for (var j = i; j < aLast; j++)
					aCache[j] = aCache[j + 1];
				aCache[aLast] = undefined;
				return;
			}
		}
	};
	// Pages are flushed in offset order, so that the writes of a flush go through the file once,
	// forwards. The page's own flush writes nothing while the page is clean, so only changed pages
	// and pages with a flush of their own are called and sorted.
	index.flushCache = function () {
		var aPages = [];
		var anOwnFlush = defaultPage.flush;
		function take(thePage) {
			if (thePage !== undefined && (thePage.changes != 0 || thePage.flush !== anOwnFlush))
				aPages.push(thePage);
		}
		if (this._pageMap !== undefined)
			this._pageMap.forEach(take);
		else
			this._pageSlots.forEach(take);
		aPages.sort(function (a, b) {
			return a.offset - b.offset;
		});
		for (var i = 0; i < aPages.length; i++)
			aPages[i].flush(this);
	};

	// Operations, from the root.
	index.search = function (theKey, theResult) {
		return this.searchNode(this.root, theKey, theResult);
	};
	// A changed identifier changes ranks too: the sorting array goes with it.
	index.update = function (theKey, theID) {
		this.sortingArray = undefined;
		return this.updateNode(this.root, theKey, theID);
	};
	index.remove = function (theKey, theID) {
		this.sortingArray = undefined;
		if (this.flags & xdb.uniqueIndex) {
			if (theID) {
				if (this.searchNode(this.root, theKey) != theID)
					throw new Error("Bad key rawID");
			}
			this.removeKey(theKey);
		}
		else
			this.removeKeyID(this.root, theKey, theID);
	};
	index.count = function (onlyKey) {
		return this.countNode(this.root, onlyKey);
	};
	index.eachUp = function (theFunction) {
		this.eachUpNode(theFunction, this.root);
	};
	index.eachUpLeaf = function (theFunction, theKey, theValues) {
		if (theValues.length != 0)
			theFunction.call(theFunction, theKey, theValues);
	};
	index.filterSearch = function (theFunction, theResult) {
		this.filterSearchNode(theFunction, this.root, theResult);
	};
	index.searchKey = function (theFunction, theResult) {
		if (!theFunction) {
			theFunction = function (theKey, theIDs) {
				theResult.addID(theIDs[0]);
			};
		}
		this.eachUp(theFunction);
	};
	// The prefix is compared over its key-text bytes, as keys are stored.
	index.partialSearch = function (theKey, theResult) {
		if (this.flags & (xdb.numberIndex | xdb.integerIndex))
			return theResult;
		var aKey = String(theKey);
		return this.partialSearchNode(this.root, aKey, keyTextLength(aKey), theResult);
	};
	// Keys k with theLow <= k < theHigh, in key order; an undefined bound leaves that side open.
	index.rangeSearch = function (theLow, theHigh, theResult) {
		return this.rangeSearchNode(this.root, theLow, theHigh, theResult);
	};
	index.statistics = function () {
		var aStatistics = new xdbBtree.Statistics();
		aStatistics.cacheSize = this.cacheSize;
		aStatistics.pageSize = this.pageSize;
		aStatistics.pageEntries = this.pageEntries;
		aStatistics.overflowEntries = this.overflowEntries;
		aStatistics.keySize = this.keySize;
		aStatistics.readRatio = this.readHit / this.readMissed;
		aStatistics.writeRatio = this.writeHit / this.writeMissed;
		this.statsNode(this.root, aStatistics, 0);
		return aStatistics;
	};
	index.getSortingArray = function (theNextID) {
		if (this.sortingArray === undefined) {
			this.sortingArray = new xdbBtree.SortingArray(theNextID);
			this.buildSortingArray(this.sortingArray);
		}
		return this.sortingArray;
	};
	index.buildSortingArray = function (theArray) {
		this.buildSortingNode(theArray, this.root);
	};
	xdbBtree.Index = function () {};
	xdbBtree.Index.prototype = index;

	// One series of numbers: count, extremes, sum and sum of squares.
	var statistic = xdbBtree._statistic = {
		count: 0,
		minValue: 2147483648,
		maxValue: -2147483647,
		value: 0,
		valueSquare: 0
	};
	statistic.add = function (theValue) {
		this.count += 1;
		if (theValue < this.minValue)
			this.minValue = theValue;
		if (theValue > this.maxValue)
			this.maxValue = theValue;
		this.value += theValue;
		this.valueSquare += Math.pow(theValue, 2);
	};
	statistic.adjust = function () {
		var anAverage = this.value / this.count;
		var aDeviation = Math.sqrt(this.valueSquare / this.count - anAverage * anAverage);
		return Math.ceil(anAverage + aDeviation);
	};
	statistic.toString = function () {
		var anAverage = this.value / this.count;
		var aDeviation = Math.sqrt(this.valueSquare / this.count - anAverage * anAverage);
		return anAverage + " (+/- " + aDeviation + ") + [" + this.minValue + ", " + this.maxValue + "]";
	};
	xdbBtree._Statistic = function () {};
	xdbBtree._Statistic.prototype = statistic;

	var statistics = xdbBtree.statistics = {
		cacheSize: 0,
		pageSize: 0,
		pageEntries: 0,
		overflowEntries: 0,
		keySize: 0,
		readRatio: 0,
		writeRatio: 0,
		depth: 0,
		maxKeySize: 0,
		raws: undefined,
		overflows: undefined,
		entries: undefined,
		pages: undefined
	};
	statistics.add = function (theRaws, thePages, theEntries, theKeySize) {
		this.raws.add(theRaws);
		if (theRaws > this.pageEntries)
			this.overflows.add(theRaws - this.pageEntries);
		if (theKeySize > this.maxKeySize)
			this.maxKeySize = theKeySize;
	};
	statistics.adjustPageEntries = function () {
		var anEntries = this.raws.adjust();
		return anEntries < 5 ? 5 : anEntries;
	};
	statistics.adjustOverflowEntries = function () {
		var aPageEntries = this.adjustPageEntries();
		var anOverflow = this.overflows.adjust() - (this.pageEntries - aPageEntries);
		if (anOverflow < aPageEntries)
			return aPageEntries;
		if (anOverflow < 20)
			return 20;
		return anOverflow;
	};
	statistics.countKeys = function () {
		return this.raws.count;
	};
	statistics.countOverflowedKeys = function () {
		return this.overflows.count;
	};
	statistics.getPageEntries = function () {
		return this.raws.toString();
	};
	statistics.getOverflowEntries = function () {
		return this.overflows.toString();
	};
	xdbBtree.Statistics = function () {
		this.raws = new xdbBtree._Statistic();
		this.overflows = new xdbBtree._Statistic();
	};
	xdbBtree.Statistics.prototype = statistics;
})(this["@"]);
