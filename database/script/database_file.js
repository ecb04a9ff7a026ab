// The database file's own atoms: free blocks and the free list, the index table, the database
// head. Layouts in database/store/database_file.h. Later files add methods to these objects.
(function (host) {
	var signature = xdbAtom.signatureIO;

	// Error codes of the platform (Linux values) that the database layer raises or tells apart.
	xdb._errno = { EPERM: 1, EBADF: 9, EACCES: 13, EINVAL: 22, EROFS: 30 };

	var kNameMax = 255;  // bytes of a file name on the file systems the database runs on

	// Why theName cannot name a secondary index of the database at thePath, or undefined when it
	// can. The index file is thePath + "_" + theName + ".xdi" and must stay in the database's
	// folder: no separator, no "..", no NUL or other control character, and a file name the file
	// system can hold.
	xdb._indexNameProblem = function (theName, thePath) {
		var aName = String(theName);
		if (aName.length == 0)
			return "it is empty";
		if (/[\/\\]/.test(aName))
			return "it holds a path separator";
		if (aName.indexOf("..") >= 0)
			return "it holds \"..\"";
		if (/[\u0000-\u001f\u007f-\u009f]/.test(aName))
			return "it holds a control character";
		var aBase = thePath === undefined ? "" : String(thePath);
		aBase = aBase.slice(aBase.lastIndexOf("/") + 1);
		var aBytes;
		try {
			aBytes = unescape(encodeURIComponent(aBase + "_" + aName + ".xdi")).length;
		}
		catch (e) {
			return "it holds a lone surrogate";
		}
		if (aBytes > kNameMax)
			return "its file name would be longer than " + kNameMax + " bytes";
		return undefined;
	};

	// True for the error of a write open refused because the file, its folder or its file system
	// may not be written.
	xdb._isAccessError = function (theError) {
		var aCode = theError && theError.code;
		var e = xdb._errno;
		return aCode == e.EACCES || aCode == e.EPERM || aCode == e.EROFS;
	};

	// A free block of the data molecule: [offset, offset + size), linked both ways in its list.
	var freeAtom = xdb.freeAtom = {
		type: signature.parse("@@@@"),
		offset: 0,
		size: 0,
		next: undefined,
		previous: undefined,
		getEndOffset: function () {
			return this.offset + this.size;
		},
		write: host["xdb.freeAtom.write"]
	};
	xdb.FreeAtom = function (theOffset, theSize) {
		this.offset = theOffset;
		this.size = theSize;
	};
	xdb.FreeAtom.prototype = freeAtom;

	// The free blocks of a database in ascending order of offset, from `first` to `last`.
	// Allocation is first fit; freeing merges with a neighbouring block and trims free space off
	// the end of the data molecule.
	//
	// So that finding a block costs log n rather than a walk of the list, the same blocks also
	// form a search tree by offset (a treap: _left, _right, _priority; _max is the largest size
	// in a block's subtree), and `_bySize` maps each size to its blocks in ascending order of
	// offset. Both are built from the list when first needed (an open that only reads needs
	// neither); from then on every change of a block's offset or size goes through _change, of the
	// list through _link and unlink, which keep the three in step.
	//
	// The list itself is made when first needed too: a list read from the file into an empty one
	// stays the stored pairs (`_stored`) until `first` or `last` is read or set, which makes the
	// blocks then, by readBlock as the reading would have (an open that only reads makes none).
	function readBlock(theOffset, theSize) {
		this._link(new xdb.FreeAtom(theOffset, theSize), this.first);
	}
	var freelist = xdb.freelist = {
		type: signature.parse("FRL@"),
		_first: undefined,
		_last: undefined,
		_stored: undefined,
		_root: undefined,
		_bySize: undefined,
		readFreelist: host["xdb.freelist.readFreelist"],
		writeFreelist: host["xdb.freelist.writeFreelist"],
		// Puts a block first without touching the file; called from the stored list's last block
		// to its first, it rebuilds the stored order.
		readBlock: readBlock,
		// readBlock for each block of theEntries, an ArrayBuffer of (offset, size) pairs of 32-bit
		// integers in host order, in the stored order: called from the last block to the first,
		// now when readBlock was replaced or the list holds blocks, else when the list is needed.
		readBlocks: function (theEntries) {
			var anEntries = new Int32Array(theEntries);
			if (this.readBlock === readBlock && this._first === undefined && this._stored === undefined) {
				if (anEntries.length > 0)
					this._stored = anEntries;
				return;
			}
			makeBlocks(this, anEntries);
		},
		unlink: function (theBlock) {
			var aSizes = this._sizes();
			if (theBlock.previous)
				theBlock.previous.next = theBlock.next;
			else
				this.first = theBlock.next;
			if (theBlock.next)
				theBlock.next.previous = theBlock.previous;
			else
				this.last = theBlock.previous;
			theBlock.next = theBlock.previous = undefined;
			this._root = treeRemove(this._root, theBlock);
			sizeRemove(aSizes, theBlock);
		},
		// The offset of free space of theSize bytes, or undefined when the caller must append.
		// A larger block is split only when what remains can hold more than a record atom's
		// fixed part: blocks 1 to 12 bytes too large are passed over. The block chosen is the
		// first of the list that fits: the lower offset of the first block of exactly theSize and
		// the first block larger than theSize + 12.
		allocBlock: function (theDatabase, theSize) {
			var anExact = this._sizes().get(theSize);
			var aBlock = anExact ? anExact[0] : undefined;
			var aLarger = treeFirstLarger(this._root, theSize + xdbAtom.atomSize);
			if (aLarger && (!aBlock || aLarger.offset < aBlock.offset))
				aBlock = aLarger;
			if (!aBlock)
				return undefined;
			var anOffset = aBlock.offset;
			if (aBlock.size == theSize) {
				this.unlink(aBlock);
				return anOffset;
			}
			this._change(aBlock, anOffset + theSize, aBlock.size - theSize);
			aBlock.write(theDatabase);
			return anOffset;
		},
		// Returns [theOffset, theOffset + theSize) to the list and marks it free in the file.
		// The block ending at theOffset takes the space if there is one; else the block starting
		// at its end; else a new block goes between its neighbours.
		freeBlock: function (theDatabase, theOffset, theSize) {
			var anEnd = theOffset + theSize;
			this._sizes();
			var aBefore = treeLastBelow(this._root, theOffset);
			var anAfter = aBefore ? aBefore.next : this.first;
			if (aBefore && aBefore.getEndOffset() == theOffset) {
				this._change(aBefore, aBefore.offset, aBefore.size + theSize);
				aBefore.write(theDatabase);
			}
			else if (anAfter && anAfter.offset == anEnd) {
				this._change(anAfter, theOffset, anAfter.size + theSize);
				anAfter.write(theDatabase);
			}
			else {
				var aNew = new xdb.FreeAtom(theOffset, theSize);
				aNew.write(theDatabase);
				this._link(aNew, anAfter);
			}
			var aTail = this.last;
			if (aTail.getEndOffset() == theDatabase.dataSize) {
				theDatabase.dataSize = aTail.offset;
				theDatabase.truncate(aTail.offset);
				theDatabase.setOffset(aTail.offset);
				theDatabase.sizeMolecule(0);
				this.unlink(aTail);
			}
		},
		// The map of sizes; builds the tree and the map from the list the first time.
		_sizes: function () {
			if (!this._bySize) {
				var aSizes = new Map();
				var aBlocks = [];
				for (var aBlock = this.first; aBlock; aBlock = aBlock.next) {
					aBlocks.push(aBlock);
					sizeAdd(aSizes, aBlock);
				}
				this._root = treeBuild(aBlocks, 0, aBlocks.length, 0);
				this._bySize = aSizes;
			}
			return this._bySize;
		},
		// Puts theBlock into the list before theNext (last when theNext is undefined).
		_link: function (theBlock, theNext) {
			var aPrevious = theNext ? theNext.previous : this.last;
			theBlock.previous = aPrevious;
			theBlock.next = theNext;
			if (aPrevious)
				aPrevious.next = theBlock;
			else
				this.first = theBlock;
			if (theNext)
				theNext.previous = theBlock;
			else
				this.last = theBlock;
			if (this._bySize) {
				theBlock._priority = Math.random();
				this._root = treeInsert(this._root, theBlock);
				sizeAdd(this._bySize, theBlock);
			}
		},
		// A block's new offset and size; it stays between its neighbours.
		_change: function (theBlock, theOffset, theSize) {
			sizeRemove(this._sizes(), theBlock);
			theBlock.offset = theOffset;
			theBlock.size = theSize;
			sizeAdd(this._sizes(), theBlock);
			treeRefresh(this._root, theBlock);
		}
	};

	// --- The tree of free blocks by offset and the blocks of each size ----------------------------

	function treeFix(theNode) {
		var aMax = theNode.size;
		if (theNode._left && theNode._left._max > aMax)
			aMax = theNode._left._max;
		if (theNode._right && theNode._right._max > aMax)
			aMax = theNode._right._max;
		theNode._max = aMax;
	}
	// A balanced tree of theBlocks[theLow, theHigh) (ascending offsets); priorities fall with the
	// depth, so that blocks inserted later with random priorities settle among them.
	function treeBuild(theBlocks, theLow, theHigh, theDepth) {
		if (theLow >= theHigh)
			return undefined;
		var aMiddle = (theLow + theHigh) >> 1;
		var aNode = theBlocks[aMiddle];
		aNode._priority = 2 - theDepth / 64;
		aNode._left = treeBuild(theBlocks, theLow, aMiddle, theDepth + 1);
		aNode._right = treeBuild(theBlocks, aMiddle + 1, theHigh, theDepth + 1);
		treeFix(aNode);
		return aNode;
	}
	function treeInsert(theRoot, theNode) {
		if (!theRoot) {
			theNode._left = theNode._right = undefined;
			theNode._max = theNode.size;
			return theNode;
		}
		if (theNode.offset < theRoot.offset) {
			theRoot._left = treeInsert(theRoot._left, theNode);
			if (theRoot._left._priority > theRoot._priority) {
				var aLeft = theRoot._left;
				theRoot._left = aLeft._right;
				aLeft._right = theRoot;
				treeFix(theRoot);
				theRoot = aLeft;
			}
		}
		else {
			theRoot._right = treeInsert(theRoot._right, theNode);
			if (theRoot._right._priority > theRoot._priority) {
				var aRight = theRoot._right;
				theRoot._right = aRight._left;
				aRight._left = theRoot;
				treeFix(theRoot);
				theRoot = aRight;
			}
		}
		treeFix(theRoot);
		return theRoot;
	}
	function treeMerge(theLeft, theRight) {
		if (!theLeft)
			return theRight;
		if (!theRight)
			return theLeft;
		if (theLeft._priority > theRight._priority) {
			theLeft._right = treeMerge(theLeft._right, theRight);
			treeFix(theLeft);
			return theLeft;
		}
		theRight._left = treeMerge(theLeft, theRight._left);
		treeFix(theRight);
		return theRight;
	}
	function treeRemove(theRoot, theNode) {
		if (!theRoot)
			return undefined;
		if (theRoot === theNode) {
			var aMerged = treeMerge(theNode._left, theNode._right);
			theNode._left = theNode._right = undefined;
			return aMerged;
		}
		if (theNode.offset < theRoot.offset)
			theRoot._left = treeRemove(theRoot._left, theNode);
		else
			theRoot._right = treeRemove(theRoot._right, theNode);
		treeFix(theRoot);
		return theRoot;
	}
	// Recomputes the sizes on the path to theNode after its size changed.
	function treeRefresh(theRoot, theNode) {
		if (!theRoot)
			return;
		if (theRoot !== theNode)
			treeRefresh(theNode.offset < theRoot.offset ? theRoot._left : theRoot._right, theNode);
		treeFix(theRoot);
	}
	// The block of the highest offset below theOffset.
	function treeLastBelow(theRoot, theOffset) {
		var aFound;
		for (var aNode = theRoot; aNode;) {
			if (aNode.offset < theOffset) {
				aFound = aNode;
				aNode = aNode._right;
			}
			else
				aNode = aNode._left;
		}
		return aFound;
	}
	// The block of the lowest offset whose size is greater than theSize.
	function treeFirstLarger(theRoot, theSize) {
		var aNode = theRoot;
		if (!aNode || aNode._max <= theSize)
			return undefined;
		for (;;) {
			if (aNode._left && aNode._left._max > theSize)
				aNode = aNode._left;
			else if (aNode.size > theSize)
				return aNode;
			else
				aNode = aNode._right;
		}
	}
	// Position of theOffset in theBlocks (ascending offsets): its index, or where it would go.
	function sizePosition(theBlocks, theOffset) {
		var aLow = 0, aHigh = theBlocks.length;
		while (aLow < aHigh) {
			var aMiddle = (aLow + aHigh) >> 1;
			if (theBlocks[aMiddle].offset < theOffset)
				aLow = aMiddle + 1;
			else
				aHigh = aMiddle;
		}
		return aLow;
	}
	function sizeAdd(theSizes, theBlock) {
		var aBlocks = theSizes.get(theBlock.size);
		if (!aBlocks)
			theSizes.set(theBlock.size, [theBlock]);
		else
			aBlocks.splice(sizePosition(aBlocks, theBlock.offset), 0, theBlock);
	}
	function sizeRemove(theSizes, theBlock) {
		var aBlocks = theSizes.get(theBlock.size);
		if (!aBlocks)
			return;
		var i = sizePosition(aBlocks, theBlock.offset);
		if (aBlocks[i] === theBlock) {
			if (aBlocks.length == 1)
				theSizes.delete(theBlock.size);
			else
				aBlocks.splice(i, 1);
		}
	}
	function makeBlocks(theList, theEntries) {
		for (var k = theEntries.length - 2; k >= 0; k -= 2)
			theList.readBlock(theEntries[k], theEntries[k + 1]);
	}
	function storedBlocks(theList) {
		var anEntries = theList._stored;
		if (anEntries !== undefined) {
			theList._stored = undefined;
			makeBlocks(theList, anEntries);
		}
	}
	// first and last (kept as _first and _last) make the stored blocks on their first use.
	["first", "last"].forEach(function (aName) {
		var aField = "_" + aName;
		Object.defineProperty(freelist, aName, {
			get: function () {
				storedBlocks(this);
				return this[aField];
			},
			set: function (theBlock) {
				storedBlocks(this);
				this[aField] = theBlock;
			}
		});
	});
	xdb.Freelist = function () {};
	xdb.Freelist.prototype = freelist;

	// The primary index. It becomes a B-tree index with the index layer; here it holds what the
	// database file needs of it.
	xdb.primary = {
		getPlatformOrdering: host["xdb.primary.getPlatformOrdering"]
	};

	// The secondary indexes of a database, described in the file's index table in the order of
	// `items`. `addIndex(name, flags, params)` comes with the index layer.
	xdb.secondaries = {
		items: [],
		moleculeType: signature.parse("2DX*"),
		atomType: signature.parse("2DX@"),
		readIndex: host["xdb.secondaries.readIndex"],
		writeIndex: host["xdb.secondaries.writeIndex"],
		// Reads every description of the index table at the file's position; true when each was
		// read and the table ended where its size says. A description that cannot be read ends the
		// table there, keeping the indexes read before it; the position then moves to the table's
		// end.
		readIndexes: function (theFile) {
			var anEnd = theFile.readMolecule(this.moleculeType);
			var anOffset = theFile.getOffset();
			while (anOffset < anEnd) {
				this.readIndex(theFile, this.atomType);
				var aNext = theFile.getOffset();
				if (aNext <= anOffset)
					break;
				anOffset = aNext;
			}
			if (theFile.getOffset() == anEnd)
				return true;
			// After damage the free list is still found behind the table, within the file.
			theFile.setOffset(Math.min(anEnd, theFile.getSize()));
			return false;
		},
		writeIndexes: function (theFile) {
			var aStart = theFile.getOffset();
			theFile.writeMolecule(this.moleculeType);
			var anItems = this.items;
			for (var i = 0; i < anItems.length; i++)
				this.writeIndex(theFile, this.atomType, anItems[i]);
			theFile.sizeMolecule(aStart);
		}
	};

	// The database file: an atom file whose trailer holds the head, the index table and the free
	// list. Opening, creating and the records come with the database object.
	var database = xdb.database = Object.create(xdbAtom.atomFile);
	database.type = signature.parse("XDB@");
	database.getPlatformOrdering = host["xdb.database.getPlatformOrdering"];
	database.readDatabase = host["xdb.database.readDatabase"];
	database.readHead = host["xdb.database.readHead"];
	database.writeDatabase = host["xdb.database.writeDatabase"];
	// readRecord's work in one host call while the methods it would call are the system's own.
	Object.defineProperty(database, "_readRecordAt", { value: host["xdb.database._readRecordAt"] });
	// Compaction's scan of the atoms' heads and its copy of the records in large transfers.
	Object.defineProperty(database, "_scanHeads", { value: host["xdb.database._scanHeads"] });
	Object.defineProperty(database, "_copyAtoms", { value: host["xdb.database._copyAtoms"] });
})(this["@"]);
