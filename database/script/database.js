// The database object: one ".xdb" file of records (the object itself is that atom file), its
// primary index P.xdi, its secondary indexes P_name.xdi, its free list and its searches.
//
// Durability. The trailer (head, index table, free list) after the records region is the mark of
// a clean state:
// - it is written only after every index file has been flushed (flush, close);
// - the first change after it was written cuts it away (truncates the file at dataSize) before
//   anything else in any file changes;
// - an updated record's new atom is written and indexed before its old atom is freed.
// So a file that ends in a readable trailer has index files that agree with it, and a file
// without one (a process that ended without close) is rebuilt from its records region on open:
// head, free list and primary index. Every record whose insert, update or delete had returned is
// found again; the secondary index declarations of a file without trailer are lost with it and
// are declared again by the application (createIndex).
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

	var isAccessError = xdb._isAccessError;
	var kEBADF = xdb._errno.EBADF;

	// Mode of open: every file is opened for reading only.
	xdb.readOnly = 1;

	function isRecordType(theType) {
		return theType == kRaw || theType == kXml || theType == kRawZ || theType == kXmlZ;
	}

	// Record identifiers are integers from 1 to kLastID; 0 names no record. The file keeps them in
	// 32 bits, so anything else ("1", 1.5, 2^32 + 1) would reach another record: it is refused
	// before anything changes. The head keeps nextID in 32 bits as well, so nextID never passes
	// kLastID and the last identifier handed out is kLastID - 1.
	var kLastID = 2147483647;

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

	// After a lost or partial trailer the secondary indexes are declared again from the index
	// files P_NAME.xdi of the folder: each header holds the index's flags (its kind among them),
	// key size and page parameters. Each such index is created anew and returned to be refilled,
	// since its pages may not all have been written when the trailer was lost. A file that belongs
	// to another database of the folder (P_A.xdi or P_A_B.xdi next to P_A.xdb), or whose name or
	// header cannot be an index's, is left alone.
	database._recoverDeclarations = function () {
		var aSlash = this.path.lastIndexOf("/");
		var aFolder = aSlash < 0 ? "." : (aSlash == 0 ? "/" : this.path.slice(0, aSlash));
		var aPrefix = this.path + "_";
		var aNames = FileSystem.listDirectory(aFolder) || [];
		var recovered = [];
		for (var i = 0; i < aNames.length; i++) {
			var aFile = (aSlash < 0 ? "" : aFolder.replace(/\/$/, "") + "/") + aNames[i];
			if (aFile.indexOf(aPrefix) != 0 || !/\.xdi$/.test(aFile))
				continue;
			var aName = aFile.slice(aPrefix.length, -4);
			if (xdb._indexNameProblem(aName, this.path) || this._ownedByAnother(aName))
				continue;
			var aHeader = readIndexHeader(aFile);
			if (!aHeader)
				continue;
			var anIndex = this.indexes.addIndex(aName, aHeader.flags, aHeader);
			if (!anIndex)
				continue;
			trace("# WARNING: declaring index " + aPrefix + aName + " again from its file\n");
			this._createIndexFile(anIndex);
			recovered.push(anIndex);
		}
		return recovered;
	};

	// Creates theIndex's file anew, empty. Page parameters that a damaged index header gave it and
	// with which no index file can be made are dropped for the defaults, with a trace line.
	database._createIndexFile = function (theIndex) {
		var aFile = this.path + "_" + theIndex.name;
		closeUnwritten(theIndex);
		try {
			theIndex.create(aFile);
		}
		catch (e) {
			closeUnwritten(theIndex);
			["defaultSize", "cacheSize", "pageEntries", "overflowEntries", "keySize"].forEach(
				function (theName) { delete theIndex[theName]; });
			trace("# WARNING: index " + aFile + " made with default page parameters (" + e + ")\n");
			theIndex.create(aFile);
		}
	};

	// True when P_theName.xdi may be a file of another database P_A of the folder.
	database._ownedByAnother = function (theName) {
		for (var at = theName.indexOf("_"); ; at = theName.indexOf("_", at + 1)) {
			var anOwner = this.path + "_" + (at < 0 ? theName : theName.slice(0, at));
			if (FileSystem.getFileInfo(anOwner + ".xdb"))
				return true;
			if (at < 0)
				return false;
		}
	};

	// The parameters in the header of the index file at thePath, or undefined when it is not an
	// index file.
	function readIndexHeader(thePath) {
		var aProbe = Object.create(xdbBtree.index);
		try {
			atomFile.open.call(aProbe, thePath, true);
			aProbe.readFile();
			return {
				flags: aProbe.flags, keySize: aProbe.keySize, cacheSize: aProbe.cacheSize,
				pageEntries: aProbe.pageEntries, overflowEntries: aProbe.overflowEntries,
				defaultSize: aProbe.defaultSize
			};
		}
		catch (e) {
			return undefined;
		}
		finally {
			atomFile.close.call(aProbe);
		}
	}

	// Closes every file without writing anything: what a failed open leaves is rebuilt by the
	// next open rather than sealed with a trailer.
	// Closes an index file without writing its cached pages or header.
	function closeUnwritten(theIndex) {
		if (theIndex && theIndex.cache !== undefined) {
			atomFile.close.call(theIndex);
			theIndex.cache = undefined;
		}
	}

	database._abandon = function () {
		closeUnwritten(this.primary);
		if (this.indexes)
			this.indexes.items.forEach(closeUnwritten);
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

	// --- Scanning the records region -------------------------------------------------------------

	// The head of a sound atom at theOffset of a region ending at theEnd, or undefined: a size of
	// at least a header that fits the region, a type the region holds, and a record atom long
	// enough for its identifier.
	database._soundHead = function (theOffset, theEnd) {
		if (theEnd - theOffset < 8)
			return undefined;
		var aHead;
		try {
			aHead = this.readHead(theOffset);
		}
		catch (e) {
			return undefined;
		}
		if (aHead.size < 8 || aHead.size > theEnd - theOffset)
			return undefined;
		if (isRecordType(aHead.type))
			return aHead.size >= xdbAtom.atomSize ? aHead : undefined;
		return aHead.type == kFree ? aHead : undefined;
	};

	// Walks the records region atom by atom: theAtom(head, offset) for each sound atom. At damage
	// (an atom that is not sound) theDamage(offset, resume) is called, where resume is the first
	// offset from which sound atoms follow one another (four of them, or up to the region's end),
	// or the region's end when there is none; the walk goes on there. Damage is at least a header
	// long: when sound atoms follow closer than that, the atom before (whose size was wrong) is
	// taken as the damage, which is why each atom is handed on only once the next one is known.
	database._walk = function (theAtom, theDamage) {
		var anEnd = this.dataSize;
		var anOffset = 8;
		var aBytes;
		var aPending;
		while (anOffset < anEnd) {
			var aHead = this._soundHead(anOffset, anEnd);
			if (aHead) {
				if (aPending)
					theAtom.call(this, aPending.head, aPending.offset);
				aPending = { head: aHead, offset: anOffset };
				anOffset += aHead.size;
				continue;
			}
			if (!aBytes)
				aBytes = new Uint8Array(FileSystem.readChunk(this.filename, anEnd).toArrayBuffer());
			var aLimit = Math.min(anEnd, aBytes.length);
			var aStart = anOffset;
			var aResume = resumeOffset(aBytes, anOffset + 1, aLimit);
			if (aResume < aLimit && aResume < anOffset + 8) {
				if (aPending)
					aStart = aPending.offset;
				else
					aResume = resumeOffset(aBytes, anOffset + 8, aLimit);
			}
			else if (aPending)
				theAtom.call(this, aPending.head, aPending.offset);
			aPending = undefined;
			theDamage.call(this, aStart, aResume);
			anOffset = aResume;
		}
		if (aPending)
			theAtom.call(this, aPending.head, aPending.offset);
	};

	function be32(theBytes, theAt) {
		return ((theBytes[theAt] << 24) | (theBytes[theAt + 1] << 16) | (theBytes[theAt + 2] << 8) |
			theBytes[theAt + 3]) >>> 0;
	}

	function resumeOffset(theBytes, theFrom, theEnd) {
		for (var at = theFrom; at + 8 <= theEnd; at++) {
			var aNext = at;
			for (var n = 0; n < 4 && aNext < theEnd; n++) {
				if (theEnd - aNext < 8)
					break;
				var aSize = be32(theBytes, aNext), aType = be32(theBytes, aNext + 4) | 0;
				if (aSize < 8 || aSize > theEnd - aNext)
					break;
				if (isRecordType(aType) ? aSize < xdbAtom.atomSize : aType != kFree)
					break;
				aNext += aSize;
			}
			if (n == 4 || aNext == theEnd)
				return at;
		}
		return theEnd;
	}

	// Repairs damage met by a walk: bytes [theOffset, theResume) that hold no sound atom become a
	// free block, or are cut off when nothing sound follows them. Returns a text saying what was
	// lost, for the trace.
	database._salvage = function (theOffset, theResume) {
		var aText = this.path + ".xdb damaged at offset " + theOffset + ": ";
		if (theResume >= this.dataSize) {
			aText += "the " + (this.dataSize - theOffset) + " bytes to the end of the records are cut off";
			this.dataSize = theOffset;
			this.truncate(theOffset);
			this.setOffset(theOffset);
			this.sizeMolecule(0);
		}
		else {
			aText += (theResume - theOffset) + " bytes up to offset " + theResume + " become free space";
			this.free.freeBlock(this, theOffset, theResume - theOffset);
		}
		return aText + "; the records they held are lost\n";
	};

	// Rebuilds the head and the free list from the records region, salvaging damaged parts.
	database._rebuildHead = function () {
		this._walk(function (theHead, theOffset) {
			if (theHead.type == kFree) {
				this.free.freeBlock(this, theOffset, theHead.size);
				return;
			}
			if (theHead.type == kRawZ || theHead.type == kXmlZ)
				this.flags |= xdb.compress;
			if (this.nextID <= theHead.id)
				this.nextID = theHead.id + 1;
		}, function (theOffset, theResume) {
			trace("# ERROR: " + this._salvage(theOffset, theResume));
		});
		this.changes += 1;
	};

	// A record identifier met twice (an update that did not complete writes the new atom before it
	// frees the old one) keeps its first atom; the other is freed.
	database._rebuildPrimary = function () {
		var primary = this.primary;
		primary.create(this.path, this.flags);
		var duplicates = [];
		this._walk(function (theHead, theOffset) {
			if (!isRecordType(theHead.type))
				return;
			if (primary.search(theHead.id))
				duplicates.push([theOffset, theHead.size]);
			else
				primary.insert(theHead.id, theOffset);
		}, function (theOffset, theResume) {
			trace("# ERROR: " + this._salvage(theOffset, theResume));
		});
		for (var i = 0; i < duplicates.length; i++)
			this.free.freeBlock(this, duplicates[i][0], duplicates[i][1]);
		this.changes += 1;
	};

	// --- Checking and repairing ------------------------------------------------------------------

	// Checks the database's files against one another and returns a report:
	//   ok          true when nothing below was found
	//   records     record atoms in the records region
	//   damaged     [{offset, size}]: parts of the records region that hold no sound atom
	//   missing     identifiers of record atoms that the primary index does not lead to
	//   wrong       identifiers whose primary entry leads to no record atom of that identifier
	//   stale       {index name: identifiers} secondary entries that name no record
	//   free        texts: free blocks outside the records region, overlapping one another or a
	//               record, or not marked free in the file
	//   problems    one text per fault found, for people
	// Nothing is changed.
	database.verify = function () {
		var report = { ok: true, records: 0, damaged: [], missing: [], wrong: [], stale: {}, free: [],
			problems: [] };
		var self = this;
		var records = {}, freeAtoms = {}, ids = {};
		this._walk(function (theHead, theOffset) {
			if (theHead.type == kFree) {
				freeAtoms[theOffset] = theHead.size;
				return;
			}
			report.records += 1;
			records[theOffset] = theHead;
			ids[theHead.id] = true;
		}, function (theOffset, theResume) {
			report.damaged.push({ offset: theOffset, size: theResume - theOffset });
			report.problems.push("records region damaged from offset " + theOffset + " to " + theResume);
		});
		var reached = {}, live = {};
		this.primary.eachUp(function (theID, theOffset) {
			var aHead = records[theOffset];
			if (!aHead || aHead.id != theID) {
				report.wrong.push(theID);
				report.problems.push("primary entry " + theID + " leads to offset " + theOffset +
					", where no record " + theID + " begins");
				return;
			}
			reached[theID] = true;
			live[theID] = true;
		});
		for (var anID in ids) {
			if (!reached[anID]) {
				report.missing.push(Number(anID));
				report.problems.push("record " + anID + " is not in the primary index");
			}
		}
		this.indexes.items.forEach(function (theIndex) {
			var aResult = new xdb.Result(self);
			theIndex.filterSearch(undefined, aResult);
			var aStale = idsOf(aResult).filter(function (theID) { return !live[theID]; });
			if (aStale.length) {
				report.stale[theIndex.name] = aStale;
				report.problems.push("index " + theIndex.name + " names " + aStale.length +
					" identifiers of no record");
			}
		});
		var anEnd = 8;
		for (var aBlock = this.free.first; aBlock; aBlock = aBlock.next) {
			var aProblem;
			if (aBlock.offset < anEnd || aBlock.getEndOffset() > this.dataSize)
				aProblem = "overlaps another block or lies outside the records region";
			else if (freeAtoms[aBlock.offset] !== aBlock.size)
				aProblem = "is not a free atom of that size in the file";
			if (aProblem) {
				var aText = "free block " + aBlock.offset + " (" + aBlock.size + " bytes) " + aProblem;
				report.free.push(aText);
				report.problems.push(aText);
			}
			anEnd = Math.max(anEnd, aBlock.getEndOffset());
		}
		report.ok = report.problems.length == 0;
		return report;
	};

	function idsOf(theResult) {
		var anIDs = [];
		theResult.eachID(function (theID) { anIDs.push(theID); });
		return anIDs;
	}

	// Rebuilds what verify finds wrong: damaged parts of the records region are salvaged (as on
	// open), the free list and the primary index are rebuilt from the records region, and every
	// secondary index that names records that are gone is rebuilt from the records. Returns the
	// report of verify after the repair; each repair writes a trace line.
	database.repair = function () {
		this._checkWritable();
		var report = this.verify();
		if (report.ok)
			return report;
		this._change();
		this._live = undefined;
		if (report.damaged.length || report.missing.length || report.wrong.length || report.free.length) {
			trace("# WARNING: rebuilding the free list and primary index of " + this.path + "\n");
			this.free = new xdb.Freelist();
			this._rebuildHead();
			closeUnwritten(this.primary);
			this._rebuildPrimary();
			report = this.verify();
		}
		for (var aName in report.stale) {
			var anIndex = this.indexes.getIndex(aName);
			trace("# WARNING: rebuilding index " + this.path + "_" + aName + "\n");
			this._createIndexFile(anIndex);
			this._fill(anIndex);
		}
		return this.verify();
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

	database.readRecord = function (theOffset) {
		if (!theOffset)
			return undefined;
		this.setOffset(theOffset);
		return this.makeRecordFromFile().makeObject(this);
	};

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

	// The new atom is written and indexed before the old one is freed.
	database.updateAtom = function (theID, theAtom) {
		var anOffset = this.primary.search(theID);
		if (!anOffset)
			return undefined;
		this.setOffset(anOffset);
		var old = this.makeRecordFromFile();
		var aValue;
		if (!old.isData())
			aValue = old.makeObject(this);
		var oldSize = old.getSize();
		var aSize = theAtom.getSize();
		var aNewOffset = this._place(theAtom, this.free.allocBlock(this, aSize));
		this.primary.update(theID, aNewOffset);
		this.free.freeBlock(this, anOffset, oldSize);
		return aValue;
	};

	// An identifier that holds no record is refused: storing nothing silently would lose the
	// caller's record.
	database.updateRecord = function (theID, theObject) {
		this._checkWritable();
		checkID(theID, "updateRecord");
		checkRecord(theObject, "updateRecord");
		if (theID == 0 || !this.primary.search(theID))
			throw new RangeError("updateRecord: there is no record " + theID);
		var anAtom = makeAtomOf(this, theObject, theID, "updateRecord");
		if (this.nextID <= theID)
			this.nextID = theID + 1;
		this._change();
		var old = this.updateAtom(theID, anAtom);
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
		this.setOffset(anOffset);
		var anAtom = this.makeRecordFromFile();
		var aValue = anAtom.makeObject(this);
		this.free.freeBlock(this, anOffset, anAtom.getSize());
		this.primary.remove(theID);
		this.indexes.remove(aValue, theID);
		if (this._live)
			this._live.removeID(theID);
		return aValue;
	};

	database.getRecord = function (theID) {
		if (checkID(theID, "getRecord") == 0)
			return undefined;
		var anOffset = this.primary.search(theID);
		return anOffset ? this.readRecord(anOffset) : undefined;
	};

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
	// unknown atom leaves every file as it was.
	database.compact = function () {
		this._checkWritable();
		var end = this.dataSize;
		for (var at = 8; at < end;) {
			var aHead = this.readHead(at);
			if (aHead.size < 8 || aHead.size > end - at || (!isRecordType(aHead.type) && aHead.type != kFree))
				throw new Error("FATAL: Unknown data while compacting database" +
					xdbAtom.signatureIO.serialize(aHead.type) + "\n");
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
			for (var src = 8; src < end;) {
				var head = this.readHead(src);
				if (isRecordType(head.type)) {
					this.setOffset(src);
					var aRecord = this.makeRecordFromFile();
					var aValue = aRecord.makeObject(this);
					this.primary.insert(head.id, dst);
					if (aValue && !(aValue instanceof Chunk))
						this.indexes.insert(aValue, head.id);
					aRecord.write(aCopy);
					dst += head.size;
				}
				src += head.size;
			}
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
		}
	};

	// --- Sorting keys of result sets -------------------------------------------------------------

	function sortSpecification(theIndex, theName) {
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
		var aName = sortSpecification(theIndex, "by");
		if (aName !== undefined)
			return this.indexes.getSortingArray(aName, this.nextID);
		return theIndex;
	};

	database.getSortingOrder = function (theIndex) {
		if (typeof theIndex == "string")
			return xdb.ascending;
		var anOrder = sortSpecification(theIndex, "order");
		return anOrder !== undefined ? anOrder : xdb.ascending;
	};
})();
