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
		write: host[76]
	};
	xdb.FreeAtom = function (theOffset, theSize) {
		this.offset = theOffset;
		this.size = theSize;
	};
	xdb.FreeAtom.prototype = freeAtom;

	// The free blocks of a database in ascending order of offset, from `first` to `last`.
	// Allocation is first fit; freeing merges with a neighbouring block and trims free space off
	// the end of the data molecule.
	var freelist = xdb.freelist = {
		type: signature.parse("FRL@"),
		first: undefined,
		last: undefined,
		readFreelist: host[77],
		writeFreelist: host[78],
		// Puts a block first without touching the file; called from the stored list's last block
		// to its first, it rebuilds the stored order.
		readBlock: function (theOffset, theSize) {
			var aBlock = new xdb.FreeAtom(theOffset, theSize);
			aBlock.next = this.first;
			if (this.first)
				this.first.previous = aBlock;
			this.first = aBlock;
			if (!this.last)
				this.last = aBlock;
		},
		unlink: function (theBlock) {
			if (theBlock.previous)
				theBlock.previous.next = theBlock.next;
			else
				this.first = theBlock.next;
			if (theBlock.next)
				theBlock.next.previous = theBlock.previous;
			else
				this.last = theBlock.previous;
			theBlock.next = theBlock.previous = undefined;
		},
		// The offset of free space of theSize bytes, or undefined when the caller must append.
		// A larger block is split only when what remains can hold more than a record atom's
		// fixed part: blocks 1 to 12 bytes too large are passed over.
		allocBlock: function (theDatabase, theSize) {
			for (var aBlock = this.first; aBlock; aBlock = aBlock.next) {
				var anOffset = aBlock.offset;
				if (aBlock.size == theSize) {
					this.unlink(aBlock);
					return anOffset;
				}
				if (aBlock.size > theSize + xdbAtom.atomSize) {
					aBlock.offset += theSize;
					aBlock.size -= theSize;
					aBlock.write(theDatabase);
					return anOffset;
				}
			}
			return undefined;
		},
		// Returns [theOffset, theOffset + theSize) to the list and marks it free in the file.
		freeBlock: function (theDatabase, theOffset, theSize) {
			var anEnd = theOffset + theSize;
			var aBlock = this.first;
			for (; aBlock; aBlock = aBlock.next) {
				if (aBlock.offset == anEnd) {
					aBlock.offset = theOffset;
					aBlock.size += theSize;
					aBlock.write(theDatabase);
					break;
				}
				if (aBlock.offset > anEnd) {
					var aNew = new xdb.FreeAtom(theOffset, theSize);
					aNew.write(theDatabase);
					aNew.previous = aBlock.previous;
					aNew.next = aBlock;
					if (aBlock.previous)
						aBlock.previous.next = aNew;
					else
						this.first = aNew;
					aBlock.previous = aNew;
					break;
				}
				if (aBlock.getEndOffset() == theOffset) {
					aBlock.size += theSize;
					aBlock.write(theDatabase);
					break;
				}
			}
			if (!aBlock) {
				var aLast = new xdb.FreeAtom(theOffset, theSize);
				aLast.write(theDatabase);
				aLast.previous = this.last;
				if (this.last)
					this.last.next = aLast;
				else
					this.first = aLast;
				this.last = aLast;
			}
			var aTail = this.last;
			if (aTail.getEndOffset() == theDatabase.dataSize) {
				theDatabase.dataSize = aTail.offset;
				theDatabase.truncate(aTail.offset);
				theDatabase.setOffset(aTail.offset);
				theDatabase.sizeMolecule(0);
				this.unlink(aTail);
			}
		}
	};
	xdb.Freelist = function () {};
	xdb.Freelist.prototype = freelist;

	// The primary index. It becomes a B-tree index with the index layer; here it holds what the
	// database file needs of it.
	xdb.primary = {
		getPlatformOrdering: host[79]
	};

	// The secondary indexes of a database, described in the file's index table in the order of
	// `items`. `addIndex(name, flags, params)` comes with the index layer.
	xdb.secondaries = {
		items: [],
		moleculeType: signature.parse("2DX*"),
		atomType: signature.parse("2DX@"),
		readIndex: host[80],
		writeIndex: host[81],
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
	database.getPlatformOrdering = host[82];
	database.readDatabase = host[83];
	database.readHead = host[84];
	database.writeDatabase = host[85];
})(this["@"]);
