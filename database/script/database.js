// The database object: one ".xdb" file of records (the object itself is that atom file), its
// primary index P.xdi, its secondary indexes P_name.xdi, its free list and its searches.
//
// Durability. The trailer (head, index table, free list) after the records region is the mark of
// a clean state:
// - it is written only after every index file has been flushed (flush, close);
// - the first change after it was written cuts it away (truncates the file at dataSize) before
//   anything else in any file changes;
// - an updated record's new atom is written and indexed before its old atom is freed.
// So a file that ends in a whole trailer has index files that agree with it, and a file without
// one (a process that ended without close, a trailer written only in part) is rebuilt from its
// records region on open (recovery.js): head, free list and primary index, and the secondary
// indexes declared again from their files and refilled. Every record whose insert, update or
// delete had returned is found again.
//
// A database is written by one open at a time: create and open take the ".xdb" file's exclusive
// lock and fail when another open of the file holds it. An open for reading (xdb.readOnly, or
// files, folder or file system that cannot be written) takes the shared lock instead: readers
// share the database with one another but never with a writer. A reader writes nothing to any
// file; every write method raises an error with the code EROFS on a read-only file system, else
// EBADF (its files are open for reading only), and a database that needs a repair cannot be
// opened for reading.
(function () {
	var atomFile = xdbAtom.atomFile;
	var parse = xdbAtom.signatureIO.parse;
	var database = xdb.database;

	xdb.dataMolecule = parse("DAT*");
	var kRaw = parse("RAW@"), kXml = parse("XML@"), kRawZ = parse("RAW#"), kXmlZ = parse("XML#");
	var kFree = parse("@@@@");
	// Every atom begins with an 8-byte header: size, type.
	var kAtomHeaderSize = 8;
	// The records region is the payload of the data molecule, the file's first atom.
	var kRecordsStart = kAtomHeaderSize;

	var isAccessError = xdb._isAccessError;
	var kEBADF = xdb._errno.EBADF;

	// Mode of open: every file is opened for reading only.
	xdb.readOnly = 1;

	function isRecordType(theType) {
		return theType == kRaw || theType == kXml || theType == kRawZ || theType == kXmlZ;
	}
	database._isRecordType = isRecordType;

	// Record identifiers are integers from 1 to kLastID; 0 names no record. The file keeps them in
	// 32 bits, so anything else ("1", 1.5, 2^32 + 1) would reach another record: it is refused
	// before anything changes. The head keeps nextID in 32 bits as well, so nextID never passes
	// kLastID and the last identifier handed out is kLastID - 1.
	var kLastID = 2147483647;
	database._lastID = kLastID;

	function describe(theValue) {
		if (typeof theValue == "string")
			return JSON.stringify(theValue);
		try {
			return Array.isArray(theValue) ? "[" + String(theValue) + "]" : String(theValue);
		}
		catch (e) {
			return typeof theValue;
		}
	}

	function checkID(theID, theMethod) {
		if (typeof theID != "number")
			throw new TypeError(theMethod + ": record identifier " + describe(theID) + " is not a number");
		if (!(theID >= 0 && theID <= kLastID && Math.floor(theID) === theID))
			throw new RangeError(theMethod + ": record identifier " + theID +
				" is not an integer from 1 to " + kLastID);
		return theID;
	}

	// A stored undefined could not be told from a missing record, and functions are not data.
	function checkRecord(theObject, theMethod) {
		if (theObject === undefined || typeof theObject == "function")
			throw new TypeError(theMethod + ": a record cannot be " +
				(theObject === undefined ? "undefined" : "a function"));
	}

	// The record atom of theObject, or an error of the same kind saying the record is refused:
	// a value the XML form cannot hold (a cycle, a symbol, nesting too deep) is never stored. A
	// database that reads only the elements of its grammars also refuses a record of another
	// grammar's prototype, which it could not read back.
	function makeAtomOf(theDatabase, theObject, theID, theMethod) {
		try {
			if ((theDatabase.grammarFlag & XML.grammarsOnly) && !(theObject instanceof Chunk))
				XML.parse(XML.serialize(theObject), theDatabase.grammars || [], theDatabase.grammarFlag);
			return theDatabase._makeAtom(theObject, theID);
		}
		catch (e) {
			var Kind = e instanceof TypeError ? TypeError : e instanceof RangeError ? RangeError : Error;
			var anError = new Kind(theMethod + ": the record cannot be stored (" +
				(e && e.message !== undefined ? e.message : e) + ")");
			if (e && e.code !== undefined)
				anError.code = e.code;
			throw anError;
		}
	}

	database.path = undefined;
	database.flags = 0;
	database.nextID = 0;
	database.changes = 0;
	database.dataSize = undefined;
	database.free = undefined;
	database.primary = undefined;
	database.indexes = undefined;
	database.grammars = undefined;
	database.grammarFlag = 0;
	// True while the file ends with a trailer that describes it.
	database.trailer = false;
	database._live = undefined;
	// True while the database is open for reading only; _readOnlyCode is the error code its
	// write methods raise.
	database.readOnly = false;
	database._readOnlyCode = 0;

	xdb.Database = function () {
		this.nextID = 1;
		this.primary = new xdb.Primary();
		this.indexes = new xdb.Secondaries();
		this.free = new xdb.Freelist();
	};
	xdb.Database.prototype = database;

	// --- Files -----------------------------------------------------------------------------------

	database._isOpen = function () {
		var aRefnum = this.refnum;
		return aRefnum !== undefined && aRefnum != 0 && aRefnum != -1;
	};

	// A lock held elsewhere raises an Error with `code` EWOULDBLOCK that says whether this
	// process holds the database through another open.
	database._lock = function () {
		try {
			FileSystem.lockFile(this.refnum, this.readOnly);
		}
		catch (e) {
			atomFile.close.call(this);
			if (!e || e.inThisProcess === undefined)
				throw e;
			var anError = new Error("Database " + this.path + (e.inThisProcess ?
				" is already open in this process" : " is in use by another process"));
			anError.code = e.code;
			throw anError;
		}
	};

	// Raised by every write method of a database open for reading.
	database._checkWritable = function () {
		if (this.readOnly)
			throw Nuv.Error.Native(this._readOnlyCode,
				"Database " + this.path + " is open read-only: it cannot be changed");
	};

	// Every change goes through here before it touches a file: the trailer is cut first.
	database._change = function () {
		if (this.trailer) {
			this.trailer = false;
			this.truncate(this.dataSize);
		}
		this.changes += 1;
	};

	database.create = function (thePath, theFlags) {
		if (theFlags)
			this.flags = theFlags;
		this.flags &= ~xdb.forceSensitive;
		if (!(this.flags & xdb.forceOrdering))
			this.flags |= this.getPlatformOrdering();
		this.path = thePath;
		this._live = undefined;
		this.readOnly = false;
		this.primary = new xdb.Primary();
		this.indexes = new xdb.Secondaries();
		this.free = new xdb.Freelist();
		// The lock is taken before the file is emptied: a database in use elsewhere stays whole.
		if (this.exist(thePath)) {
			atomFile.open.call(this, thePath + ".xdb");
			this._lock();
			this.truncate(0);
		}
		else {
			atomFile.create.call(this, thePath + ".xdb");
			this._lock();
		}
		this.trailer = false;
		this.writeMolecule(xdb.dataMolecule);
		this.dataSize = this.getOffset();
		this.primary.create(this.path, this.flags);
		this.changes += 1;
	};

	// theMode: xdb.readOnly opens for reading only. Without it, a database whose files, folder or
	// file system refuse writing is opened for reading only too.
	database.open = function (thePath, theMode) {
		var readOnly = ((theMode | 0) & xdb.readOnly) != 0;
		try {
			this._open(thePath, readOnly, kEBADF);
		}
		catch (e) {
			this._abandon();
			if (readOnly || !isAccessError(e))
				throw e;
			try {
				this._open(thePath, true, e.code == xdb._errno.EROFS ? e.code : kEBADF);
			}
			catch (f) {
				this._abandon();
				throw f;
			}
		}
	};

	database._open = function (thePath, theReadOnly, theCode) {
		this.path = thePath;
		this._live = undefined;
		this.nextID = 1;
		this.changes = 0;
		this.trailer = false;
		this.readOnly = theReadOnly;
		this._readOnlyCode = theCode;
		this.primary = new xdb.Primary();
		this.indexes = new xdb.Secondaries();
		this.free = new xdb.Freelist();
		this.primary.readOnly = theReadOnly;
		atomFile.open.call(this, thePath + ".xdb", theReadOnly);
		this._lock();
		try {
			this.dataSize = this.readMolecule(xdb.dataMolecule);
		}
		catch (e) {
			throw Nuv.Error.Native(e.code, "FATAL: " + thePath + ".xdb is not a database (" + e + ")\n");
		}
		// A file cut short inside its records region: what it holds is scanned, and the atom that
		// the cut went through is reported by the scan.
		var aFileSize = this.getSize();
		if (this.dataSize > aFileSize) {
			trace("# ERROR: " + thePath + ".xdb ends at " + aFileSize + " inside its records region (" +
				this.dataSize + " bytes)\n");
			if (theReadOnly)
				throw Nuv.Error.Native(theCode, "Database " + thePath +
					" needs a repair, which an open for reading cannot make");
			this.dataSize = aFileSize;
			this.setOffset(aFileSize);
			this.sizeMolecule(0);
		}
		if (theReadOnly) {
			if (!this.readFile() || !this.primary.open(this.path, this.flags))
				throw Nuv.Error.Native(theCode, "Database " + thePath +
					" needs a repair, which an open for reading cannot make");
			this.indexes.openForReading(this.path);
			return;
		}
		var trusted = this.readFile();
		if (!trusted) {
			this.indexes = new xdb.Secondaries();
			this.free = new xdb.Freelist();
			this._rebuildHead();
		}
		if (!trusted || !this.primary.open(this.path, this.flags))
			this._rebuildPrimary();
		var invalid = trusted ? this.indexes.open(this.path) : this._recoverDeclarations();
		for (var i = 0; i < invalid.length; i++)
			this._fill(invalid[i]);
	};

	// Closes an index file without writing its cached pages or header.
	database._closeUnwritten = function (theIndex) {
		if (theIndex && theIndex._hasCache()) {
			atomFile.close.call(theIndex);
			theIndex.cache = undefined;
		}
	};

	// Closes every file without writing anything: what a failed open leaves is rebuilt by the
	// next open rather than sealed with a trailer.
	database._abandon = function () {
		this._closeUnwritten(this.primary);
		if (this.indexes)
			this.indexes.items.forEach(this._closeUnwritten);
		atomFile.close.call(this);
		this.changes = 0;
		this.trailer = false;
	};

	// The trailer is trusted only when it is whole: every index description read, a free list
	// atom behind the table, and the file ending exactly after it. A trailer written only in part
	// (a full disk, a process that ended while writing it) is rebuilt like a missing one.
	database.readFile = function () {
		try {
			this.setOffset(this.dataSize);
			this.readDatabase(this);
			if (!(this.nextID >= 1 && this.nextID <= kLastID))
				throw new Error("next identifier " + this.nextID + " out of range");
			if (!this.indexes.readIndexes(this))
				throw new Error("damaged index table");
			if (this.readMoleculeSignature() != this.free.type)
				throw new Error("no free list");
			this.free.readFreelist(this);
			if (this.getOffset() != this.getSize())
				throw new Error("incomplete trailer");
			this.trailer = true;
			return true;
		}
		catch (e) {
			trace("# ERROR: Couldn't read database headers " + this.path + ".xdi (" + e + ")\n");
			return false;
		}
	};

	// A trailer that cannot be written whole (a full disk, an I/O error) raises the error; what
	// was written of it is cut away again where the file allows, and the next open rebuilds it.
	database.writeFile = function () {
		if (this.changes == 0)
			return;
		try {
			this.setOffset(this.dataSize);
			this.writeDatabase(this);
			this.indexes.writeIndexes(this);
			this.free.writeFreelist(this);
			this.truncate(this.getOffset());
		}
		catch (e) {
			try {
				this.truncate(this.dataSize);
			}
			catch (f) {
			}
			throw e;
		}
		this.changes = 0;
		this.trailer = true;
	};

	// Index files first, the trailer last, and only when every index file was written.
	database.flush = function () {
		if (this.readOnly)
			return;
		this.primary.flush();
		this.indexes.flush();
		this.writeFile();
	};

	// Every file is closed, also when writing fails; the first error is raised then, and the
	// trailer is not written after an index file could not be.
	database.close = function () {
		if (this.readOnly) {
			this._abandon();
			return;
		}
		var aFailure;
		var self = this;
		function attempt(theStep) {
			if (aFailure !== undefined)
				return;
			try {
				theStep.call(self);
			}
			catch (e) {
				aFailure = e;
			}
		}
		attempt(function () { this.primary.close(); });
		attempt(function () { this.indexes.close(); });
		attempt(function () {
			if (this._isOpen())
				this.writeFile();
		});
		if (aFailure === undefined) {
			atomFile.close.call(this);
			return;
		}
		this._abandon();
		throw aFailure;
	};

	database.exist = function (thePath) {
		return FileSystem.getFileInfo(thePath + ".xdb");
	};

	// Refills an empty secondary index from every record. A record that cannot be read is left
	// out with a trace line and the fill goes on: one damaged record never hides the later ones.
	database._fill = function (theIndex) {
		var self = this;
		this.primary.eachUp(function (theID, theOffset) {
			var aRecord;
			try {
				aRecord = self.readRecord(theOffset);
			}
			catch (e) {
				trace("# ERROR: record " + theID + " of " + self.path + ".xdb cannot be read; index " +
					theIndex.name + " leaves it out (" + e + ")\n");
				return;
			}
			if (aRecord)
				theIndex._insert(aRecord, theID);
		});
	};

	// --- Records ---------------------------------------------------------------------------------

	// The identifiers of every record, built once by a walk of the primary index and kept
	// current by inserts and deletes; complements of result sets are taken within it.
	database._liveSet = function () {
		if (!this._live) {
			var aSet = new xdb.Result(this);
			this.primary.fullScan(aSet);
			this._live = aSet;
		}
		return this._live;
	};

	database.getNextID = function () {
		return this.nextID++;
	};

	database.makeRecord = function (theObject, theID) {
		var Kind = (this.flags & xdb.compress) ? xdb.XmlZAtom : xdb.XmlAtom;
		return arguments.length ? new Kind(theObject, theID) : new Kind();
	};

	database.makeDataRecord = function (theObject, theID) {
		var Kind = (this.flags & xdb.compress) ? xdb.RawZAtom : xdb.RawAtom;
		return arguments.length ? new Kind(theObject, theID) : new Kind();
	};

	database._makeAtom = function (theObject, theID) {
		return theObject instanceof Chunk ? this.makeDataRecord(theObject, theID)
			: this.makeRecord(theObject, theID);
	};

	database.makeRecordFromFile = function () {
		var anAtom = new xdbAtom.AtomFromFile(this);
		var aType = anAtom.getType();
		var aRecord;
		if (aType == kRaw)
			aRecord = new xdb.RawAtom();
		else if (aType == kXml)
			aRecord = new xdb.XmlAtom();
		else if (aType == kRawZ)
			aRecord = new xdb.RawZAtom();
		else if (aType == kXmlZ)
			aRecord = new xdb.XmlZAtom();
		else
			throw new Error("FATAL: Unknown record type " + xdbAtom.signatureIO.serialize(aType) + "\n");
		aRecord.swap(anAtom);
		return aRecord;
	};

	// While makeRecordFromFile, the atom constructor and the record kinds' makeObject are the
	// system's own, a raw or XML record is read and made in one host call (the file methods are
	// still honoured there); anything else takes the steps below.
	var ownMakeRecordFromFile = database.makeRecordFromFile;
	var ownAtomFromFile = xdbAtom.AtomFromFile;
	var ownXmlMakeObject = xdb.xmlAtom.makeObject, ownRawMakeObject = xdb.rawAtom.makeObject;
	var ownReadData = xdbAtom.atomFile.readData, ownSetOffset = xdbAtom.atomFile.setOffset;
	var ownGetOffset = xdbAtom.atomFile.getOffset;
	var kNotRead = {};
	// Whether a record is made from the file by the system's own methods only (none a script could
	// watch or change): then the host functions may read and copy records without calling them.
	function makesRecordsOwnWay(theDatabase) {
		return theDatabase.makeRecordFromFile === ownMakeRecordFromFile && xdbAtom.AtomFromFile === ownAtomFromFile &&
			xdb.XmlAtom.prototype.makeObject === ownXmlMakeObject &&
			xdb.RawAtom.prototype.makeObject === ownRawMakeObject;
	}
	// The record at theOffset read in one host call, or kNotRead when a method the reading would
	// call was replaced or the atom is of another kind (the position has then moved).
	function readRecordFast(theDatabase, theOffset) {
		if (!makesRecordsOwnWay(theDatabase))
			return kNotRead;
		var aFile = theDatabase.readData === ownReadData && theDatabase.setOffset === ownSetOffset ?
			theDatabase.refnum : undefined;
		return theDatabase._readRecordAt(theOffset, kNotRead, aFile);
	}
	database.readRecord = function (theOffset) {
		if (!theOffset)
			return undefined;
		var aRecord = readRecordFast(this, theOffset);
		if (aRecord !== kNotRead)
			return aRecord;
		this.setOffset(theOffset);
		return this.makeRecordFromFile().makeObject(this);
	};
	// The record at theOffset as a change reads it before freeing its atom: `value` what
	// makeObject gives (undefined for a raw record when theIsDataSkipped, as updateAtom wants),
	// `size` the atom's size. In one host call when readRecordFast can: the position then ends
	// after the atom, which gives its size.
	function readOldRecord(theDatabase, theOffset, theIsDataSkipped) {
		if (theDatabase.getOffset === ownGetOffset) {
			var aValue = readRecordFast(theDatabase, theOffset);
			if (aValue !== kNotRead) {
				var aSize = theDatabase.getOffset() - theOffset;
				return { value: theIsDataSkipped && aValue instanceof Chunk ? undefined : aValue, size: aSize };
			}
		}
		theDatabase.setOffset(theOffset);
		var anAtom = theDatabase.makeRecordFromFile();
		return {
			value: theIsDataSkipped && anAtom.isData() ? undefined : anAtom.makeObject(theDatabase),
			size: anAtom.getSize()
		};
	}

	// Writes theAtom at theOffset, or appends it when theOffset is undefined; returns its offset.
	database._place = function (theAtom, theOffset) {
		if (theOffset !== undefined) {
			this.setOffset(theOffset);
			theAtom.write(this);
			return theOffset;
		}
		theOffset = this.dataSize;
		this.setOffset(theOffset);
		theAtom.write(this);
		this.dataSize = this.getOffset();
		this.sizeMolecule(0);
		return theOffset;
	};

	database.insertAtom = function (theAtom) {
		var anID = theAtom.getID();
		var anOffset = this._place(theAtom, this.free.allocBlock(this, theAtom.getSize()));
		this.primary.insert(anID, anOffset);
	};

	database.insertRecord = function (theObject) {
		this._checkWritable();
		checkRecord(theObject, "insertRecord");
		if (!(this.nextID < kLastID))
			throw new RangeError("insertRecord: every record identifier up to " + (kLastID - 1) +
				" has been handed out");
		var anAtom = makeAtomOf(this, theObject, this.nextID, "insertRecord");
		var anID = this.getNextID();
		this._change();
		this.insertAtom(anAtom);
		if (!(theObject instanceof Chunk))
			this.indexes.insert(theObject, anID);
		if (this._live)
			this._live.addID(anID);
		return anID;
	};

	// Inserts the records of an array in its order, as insertRecord would one after the other, and
	// returns their identifiers. Every record is checked and made into its atom before anything
	// changes: one that insertRecord would refuse refuses the whole batch, with its error. Then
	// each atom is written and given its primary entry; the secondary indexes get the keys at the
	// end (an empty index is built in bulk), and the batch ends with a flush, which writes the
	// index pages and the trailer once.
	//
	// A process that ends during the batch leaves the database as after the records whose atoms
	// were written by then: the trailer was cut when the batch began, so the next open rebuilds
	// the indexes from the records region, as for single inserts. A write that fails part-way
	// raises its error after the indexes were given the keys of the records written.
	database.insertRecords = function (theObjects) {
		this._checkWritable();
		if (!Array.isArray(theObjects))
			throw new TypeError("insertRecords: " + describe(theObjects) + " is not an array of records");
		var n = theObjects.length;
		if (!(this.nextID + n <= kLastID))
			throw new RangeError("insertRecords: " + n + " records would pass the last record identifier " +
				(kLastID - 1));
		var anAtoms = new Array(n);
		for (var i = 0; i < n; i++) {
			checkRecord(theObjects[i], "insertRecords");
			anAtoms[i] = makeAtomOf(this, theObjects[i], this.nextID + i, "insertRecords");
		}
		if (n == 0)
			return [];
		this._change();
		var anIndexes = this.indexes.items;
		var aPairs = anIndexes.map(function (theIndex) { return new xdb.KeyPairs(theIndex); });
		var ids = [];
		try {
			for (var j = 0; j < n; j++) {
				var anObject = theObjects[j];
				var anID = this.getNextID();
				this.insertAtom(anAtoms[j]);
				ids.push(anID);
				if (this._live)
					this._live.addID(anID);
				if (!(anObject instanceof Chunk)) {
					for (var k = 0; k < anIndexes.length; k++)
						anIndexes[k]._collect(aPairs[k], anObject, anID);
				}
			}
		}
		finally {
			for (var m = 0; m < anIndexes.length; m++)
				anIndexes[m]._addPairs(aPairs[m]);
		}
		this.flush();
		return ids;
	};

	// The new atom is written and indexed before the old one is freed.
	database.updateAtom = function (theID, theAtom) {
		var anOffset = this.primary.search(theID);
		if (!anOffset)
			return undefined;
		return updateAtomAt(this, theID, theAtom, anOffset);
	};
	var ownUpdateAtom = database.updateAtom;
	var ownSearch = xdbBtree.index.search, ownSearchNode = xdbBtree.index.searchNode;
	var ownReadNode = xdbBtree.index.readNode;
	// Whether theIndex searches with the system's own methods only, so that no script could count
	// its searches.
	function searchesOwnWay(theIndex) {
		return theIndex.search === ownSearch && theIndex.searchNode === ownSearchNode &&
			theIndex.readNode === ownReadNode;
	}
	function updateAtomAt(theDatabase, theID, theAtom, theOffset) {
		var old = readOldRecord(theDatabase, theOffset, true);
		var aSize = theAtom.getSize();
		var aNewOffset = theDatabase._place(theAtom, theDatabase.free.allocBlock(theDatabase, aSize));
		theDatabase.primary.update(theID, aNewOffset);
		theDatabase.free.freeBlock(theDatabase, theOffset, old.size);
		return old.value;
	}

	// An identifier that holds no record is refused: storing nothing silently would lose the
	// caller's record.
	database.updateRecord = function (theID, theObject) {
		this._checkWritable();
		checkID(theID, "updateRecord");
		checkRecord(theObject, "updateRecord");
		var anOffset = theID == 0 ? undefined : this.primary.search(theID);
		if (!anOffset)
			throw new RangeError("updateRecord: there is no record " + theID);
		var anAtom = makeAtomOf(this, theObject, theID, "updateRecord");
		if (this.nextID <= theID)
			this.nextID = theID + 1;
		this._change();
		// The system's own updateAtom would search the primary index again and find anOffset: while
		// nothing a script could watch takes part in the search, it is not made twice.
		var old = this.updateAtom === ownUpdateAtom && searchesOwnWay(this.primary) ?
			updateAtomAt(this, theID, anAtom, anOffset) : this.updateAtom(theID, anAtom);
		if (!(theObject instanceof Chunk))
			this.indexes.update(old, theObject, theID);
		else if (old !== undefined)
			this.indexes.remove(old, theID);
	};

	database.deleteRecord = function (theID) {
		this._checkWritable();
		if (checkID(theID, "deleteRecord") == 0)
			return undefined;
		var anOffset = this.primary.search(theID);
		if (!anOffset)
			return undefined;
		this._change();
		var old = readOldRecord(this, anOffset, false);
		this.free.freeBlock(this, anOffset, old.size);
		this.primary.remove(theID);
		this.indexes.remove(old.value, theID);
		if (this._live)
			this._live.removeID(theID);
		return old.value;
	};

	database.getRecord = function (theID) {
		if (checkID(theID, "getRecord") == 0)
			return undefined;
		var anOffset = this.primary.search(theID);
		return anOffset ? this.readRecord(anOffset) : undefined;
	};

	// getRecord for the identifiers of a list met one after the other (the result sets' record
	// walks; theStep 1 from the first, -1 from the last): the primary index's offsets of a run of
	// the list's identifiers are looked up in one host call (_searchEach) while getRecord, the
	// primary's search and the methods that count its writes are the system's own. A looked-up
	// offset stands while no index has had a page written since (xdbBtree._pageWrites) and the
	// list still holds the identifier at its place; otherwise getRecord is called, as it is for
	// identifiers below 1. After a run cut short by a write the next run is of one identifier, and
	// each run without a write is followed by one twice as long (at most kFindAhead): a walk whose
	// callback writes costs one search per record, as with getRecord.
	var ownGetRecord = database.getRecord;
	var ownWriteCache = xdbBtree.index.writeCache, ownAddFree = xdbBtree.index.addFree;
	var ownIndexClose = xdbBtree.index.close;
	var kFindAhead = 256;
	function findsOwnWay(theDatabase, thePrimary) {
		return theDatabase.getRecord === ownGetRecord && searchesOwnWay(thePrimary) &&
			thePrimary.writeCache === ownWriteCache && thePrimary.addFree === ownAddFree &&
			thePrimary.close === ownIndexClose && thePrimary._pageMap !== undefined;
	}
	function RecordFinder(theList, theStep) {
		this.list = theList;
		this.step = theStep;
		this.ahead = 8;
		this.from = 0;
		this.ids = undefined;
		this.offsets = undefined;
		this.db = undefined;
		this.primary = undefined;
		this.writes = -1;
	}
	RecordFinder.prototype.record = function (theDatabase, i, theID) {
		var aPrimary = theDatabase ? theDatabase.primary : undefined;
		if (!(theID >= 1) || !findsOwnWay(theDatabase, aPrimary))
			return theDatabase.getRecord(theID);
		var k = (i - this.from) * this.step;
		if (this.offsets === undefined || this.db !== theDatabase || this.primary !== aPrimary ||
				this.writes !== xdbBtree._pageWrites || !(k >= 0 && k < this.ids.length) ||
				this.ids[k] !== theID) {
			if (this.offsets !== undefined)
				this.ahead = this.writes !== xdbBtree._pageWrites ? 1 : Math.min(2 * this.ahead, kFindAhead);
			var aLeft = this.step > 0 ? this.list.length - i : i + 1;
			var anIDs = new Int32Array(Math.max(1, Math.min(this.ahead, aLeft)));
			anIDs[0] = theID;
			for (var j = 1; j < anIDs.length; j++)
				anIDs[j] = this.list.getAt(i + j * this.step);
			// A damaged page met for a later identifier of the run is left for getRecord to
			// raise when that identifier's turn comes, after the callbacks before it.
			var anOffsets;
			try {
				anOffsets = aPrimary._searchEach(anIDs);
			}
			catch (e) {
				anOffsets = undefined;
			}
			if (anOffsets === undefined) {
				this.offsets = undefined;
				this.ahead = 1;
				return theDatabase.getRecord(theID);
			}
			this.from = i;
			this.ids = anIDs;
			this.offsets = anOffsets;
			this.db = theDatabase;
			this.primary = aPrimary;
			this.writes = xdbBtree._pageWrites;
			k = 0;
		}
		var anOffset = this.offsets[k];
		return anOffset ? theDatabase.readRecord(anOffset) : undefined;
	};
	xdb._RecordFinder = RecordFinder;

	database.count = function (theIndex, onlyKey) {
		if (!theIndex)
			return this.primary.count(true);
		if (onlyKey === undefined)
			onlyKey = false;
		if (this.indexes.hasIndex(theIndex))
			return this.indexes.count(theIndex, onlyKey);
		return 0;
	};

	// --- Searches --------------------------------------------------------------------------------

	database.search = function (theIndex, theValue) {
		var aResult = new xdb.Result(this);
		if (!theIndex)
			this.primary.fullScan(aResult);
		else if (this.indexes.hasIndex(theIndex))
			this.indexes.search(theIndex, theValue, this, aResult);
		else
			this.primary.fullScanSearch(theIndex, theValue, aResult);
		return aResult;
	};

	database.searchKey = function (theIndex, theFunction) {
		var aResult = new xdb.Result(this);
		if (theIndex && this.indexes.hasIndex(theIndex))
			this.indexes.searchKey(theIndex, theFunction, aResult);
		return aResult;
	};

	database.partialSearch = function (theIndex, theValue) {
		return this.indexes.partialSearch(theIndex, theValue, this);
	};

	// Records whose key lies in [theLow, theHigh) (search.js).
	database.rangeSearch = function (theIndex, theLow, theHigh) {
		return this.indexes.rangeSearch(theIndex, theLow, theHigh, this);
	};

	// --- Indexes ---------------------------------------------------------------------------------

	database.createIndex = function (theIndex, theFlags, theParams) {
		this._checkWritable();
		var aProblem = xdb._indexNameProblem(theIndex, this.path);
		if (aProblem)
			throw new RangeError("createIndex: index name " + JSON.stringify(String(theIndex)) +
				" refused: " + aProblem);
		this.indexes.checkParameters(theIndex, theFlags | 0, theParams);
		this._change();
		theFlags = theFlags | 0;
		this.indexes.deleteIndex(theIndex);
		if (this.flags & xdb.forceOrdering) {
			if (this.flags & xdb.littleEndianOrdering)
				theFlags |= xdb.littleEndianOrdering;
			else
				theFlags &= ~xdb.littleEndianOrdering;
		}
		else
			theFlags |= this.getPlatformOrdering();
		if (!(theFlags & xdb.forceSensitive))
			theFlags |= this.flags & xdb.caseSensitiveIndex;
		else
			theFlags &= ~xdb.forceSensitive;
		var anIndex = this.indexes.create(this.path, theIndex, theFlags, theParams);
		try {
			this._fill(anIndex);
		}
		catch (e) {
			this.indexes._forget(anIndex);
			throw e;
		}
	};

	database.deleteIndex = function (theIndex) {
		this._checkWritable();
		this._change();
		this.indexes.deleteIndex(theIndex);
	};

	database.optimizeIndex = function (theIndex) {
		this._checkWritable();
		var anIndex = this.indexes.getIndex(theIndex);
		if (!anIndex)
			return;
		this._change();
		anIndex = this.indexes.optimizeIndex(this.path, theIndex);
		if (anIndex)
			this._fill(anIndex);
	};

	database.statistics = function (theIndex) {
		if (theIndex)
			return this.indexes.hasIndex(theIndex) ? this.indexes.statistics(theIndex) : undefined;
		return this.primary.statistics();
	};

	// Records are parsed with at most kMaxGrammars grammars: with more, none could be read.
	var kMaxGrammars = 8;
	database.setGrammars = function (theGrammars, theFlags) {
		if (theGrammars && theGrammars.length > kMaxGrammars)
			throw new RangeError("setGrammars: " + theGrammars.length + " grammars given, at most " +
				kMaxGrammars + " can be used");
		this.grammars = theGrammars;
		this.grammarFlag = theFlags;
	};

	// --- Compaction ------------------------------------------------------------------------------

	// The records are copied without free space into P.xdb-compact, which then replaces P.xdb: a
	// process that ends half-way leaves P.xdb whole (its trailer already cut, so that the next open
	// rebuilds its primary index). The whole records region is checked before anything changes: an
	// unknown atom leaves every file as it was. Identifiers are kept. The indexes, emptied first,
	// are built in bulk from the (key, identifier) pairs of the records once every record is
	// copied; each ends as the records inserted one by one in file order would leave it, but for
	// the shape of its tree (bulk_build.cpp).
	//
	// While readHead, readRecord, the making of records (makesRecordsOwnWay) and the record kinds'
	// write are the system's own, the heads are read and the atoms copied in large transfers (_scanHeads,
	// _copyAtoms, which also check the file methods) and the records read by readRecord; otherwise
	// each head, record and atom goes through those methods.
	var ownReadHead = database.readHead, ownReadRecord = database.readRecord;
	var ownAtomWrite = xdbAtom.atom.write;
	function compactsInBulk(theDatabase) {
		return theDatabase.readHead === ownReadHead && theDatabase.readRecord === ownReadRecord &&
			makesRecordsOwnWay(theDatabase) &&
			xdb.XmlAtom.prototype.write === ownAtomWrite && xdb.RawAtom.prototype.write === ownAtomWrite;
	}
	database.compact = function () {
		this._checkWritable();
		var end = this.dataSize;
		var inBulk = compactsInBulk(this);
		// (offset, size, type, identifier) of each atom up to one that cannot be followed.
		var heads = inBulk ? this._scanHeads(kRecordsStart, end) : undefined;
		// The record atoms, in file order: offset, size and identifier of each.
		var starts = [], sizes = [], ids = [];
		for (var at = kRecordsStart, h = 0; at < end; h += 4) {
			var aHead = !heads ? this.readHead(at) : h < heads.length ?
				{ size: heads[h + 1], type: heads[h + 2], id: heads[h + 3] } : { size: 0, type: 0 };
			if (aHead.size < kAtomHeaderSize || aHead.size > end - at || (!isRecordType(aHead.type) && aHead.type != kFree))
				throw new Error("FATAL: Unknown data while compacting database" +
					xdbAtom.signatureIO.serialize(aHead.type) + "\n");
			if (aHead.type != kFree) {
				starts.push(at);
				sizes.push(aHead.size);
				ids.push(aHead.id);
			}
			at += aHead.size;
		}
		this._change();
		var copyPath = this.path + ".xdb-compact";
		var aCopy = Object.create(atomFile);
		aCopy.create(copyPath);
		var dst;
		try {
			this.free = new xdb.Freelist();
			this.indexes.clean(this.path);
			this.primary.clean(this.path, this.flags);
			aCopy.writeMolecule(xdb.dataMolecule);
			dst = aCopy.getOffset();
			var anIndexes = this.indexes.items;
			var aPairs = anIndexes.map(function (theIndex) { return new xdb.KeyPairs(theIndex); });
			var offsets = [], ranges = inBulk ? new Int32Array(2 * starts.length) : undefined;
			for (var r = 0; r < starts.length; r++) {
				var aRecord, aValue;
				if (inBulk) {
					aValue = this.readRecord(starts[r]);
					ranges[2 * r] = starts[r];
					ranges[2 * r + 1] = sizes[r];
				}
				else {
					this.setOffset(starts[r]);
					aRecord = this.makeRecordFromFile();
					aValue = aRecord.makeObject(this);
				}
				offsets.push(dst);
				if (aValue && !(aValue instanceof Chunk)) {
					for (var k = 0; k < anIndexes.length; k++)
						anIndexes[k]._collect(aPairs[k], aValue, ids[r]);
				}
				if (!inBulk)
					aRecord.write(aCopy);
				dst += sizes[r];
			}
			if (inBulk && !this._copyAtoms(aCopy, ranges)) {
				for (r = 0; r < starts.length; r++) {
					this.setOffset(starts[r]);
					this.makeRecordFromFile().write(aCopy);
				}
			}
			if (this.primary.bulkBuild(ids, offsets).refused.length)
				throw new Error("BTree duplicate key!");
			for (var m = 0; m < anIndexes.length; m++)
				anIndexes[m]._addPairs(aPairs[m]);
			aCopy.sizeMolecule(0);
			aCopy.close();
		}
		catch (e) {
			aCopy.close();
			FileSystem.deleteFile(copyPath);
			this._recoverIndexes();
			throw e;
		}
		atomFile.close.call(this);
		if (!FileSystem.renameFile(copyPath, this.path + ".xdb"))
			throw new Error("FATAL: Couldn't replace " + this.path + ".xdb by its compacted copy\n");
		atomFile.open.call(this, this.path + ".xdb");
		this._lock();
		this.dataSize = dst;
	};

	// After a compaction that failed half-way the records are where they were: the indexes are
	// made to describe them again, as far as the records can be read.
	database._recoverIndexes = function () {
		try {
			this.free = new xdb.Freelist();
			this._rebuildHead();
			this._rebuildPrimary();
			for (var i = 0; i < this.indexes.items.length; i++)
				this._fill(this.indexes.items[i]);
		}
		catch (e) {
			trace("# ERROR: Couldn't recover the indexes of " + this.path + ".xdb (" + e + ")\n");
		}
	};

	// --- Sorting keys of result sets -------------------------------------------------------------

	function sortOption(theIndex, theName) {
		if (theIndex && typeof theIndex == "object") {
			if (theName in theIndex)
				return theIndex[theName];
			if (theIndex.sandbox && typeof theIndex.sandbox == "object" && theName in theIndex.sandbox)
				return theIndex.sandbox[theName];
		}
		return undefined;
	}

	database.getSortingArray = function (theIndex) {
		if (typeof theIndex == "string")
			return this.indexes.getSortingArray(theIndex, this.nextID);
		var aName = sortOption(theIndex, "by");
		if (aName !== undefined)
			return this.indexes.getSortingArray(aName, this.nextID);
		return theIndex;
	};

	database.getSortingOrder = function (theIndex) {
		if (typeof theIndex == "string")
			return xdb.ascending;
		var anOrder = sortOption(theIndex, "order");
		return anOrder !== undefined ? anOrder : xdb.ascending;
	};
})();
