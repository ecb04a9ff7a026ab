// Recovery of a database: the records region walked atom by atom with damage salvaged, the head,
// free list and primary index rebuilt from it, secondary index declarations recovered from their
// files after a lost trailer, and verify() and repair(). The database object (database.js) calls
// these from open and compact.
(function () {
	var atomFile = xdbAtom.atomFile;
	var parse = xdbAtom.signatureIO.parse;
	var database = xdb.database;
	var isRecordType = database._isRecordType;
	var kLastID = database._lastID;
	var kXml = parse("XML@"), kRawZ = parse("RAW#"), kXmlZ = parse("XML#");
	var kFree = parse("@@@@");

	// --- Declarations from index files -----------------------------------------------------------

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

	// Creates theIndex's file anew, empty, with theCreate(theIndex); theFile names it in the trace.
	// Page parameters that a damaged index header gave it and with which no index file can be made
	// are dropped for the defaults, with a trace line.
	function createWithDefaults(theDatabase, theIndex, theFile, theCreate) {
		theDatabase._closeUnwritten(theIndex);
		try {
			theCreate(theIndex);
		}
		catch (e) {
			theDatabase._closeUnwritten(theIndex);
			["defaultSize", "cacheSize", "pageEntries", "overflowEntries", "keySize", "pageSize"].forEach(
				function (theName) { delete theIndex[theName]; });
			trace("# WARNING: index " + theFile + " made with default page parameters (" + e + ")\n");
			theCreate(theIndex);
		}
	}

	database._createIndexFile = function (theIndex) {
		var aFile = this.path + "_" + theIndex.name;
		createWithDefaults(this, theIndex, aFile, function () { theIndex.create(aFile); });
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
			if (xdb._indexFlagsProblem(aProbe.flags))
				return undefined;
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

	// --- Scanning the records region -------------------------------------------------------------

	// The head of a sound atom at theOffset of a region ending at theEnd, or undefined: a size of
	// at least a header that fits the region, a type the region holds, and a record atom long
	// enough for its identifier, which is one a record can have.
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
			return aHead.size >= xdbAtom.atomSize && aHead.id >= 1 && aHead.id < kLastID ? aHead : undefined;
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

	// A record atom met while looking for sound atoms again after damage must look like one from
	// end to end: an identifier a record can have and, for an XML record, text that begins with
	// "<". Bytes of a record's text that happen to read as a header are not taken for a record.
	function resumedRecord(theBytes, theAt, theSize, theType) {
		if (theSize < xdbAtom.atomSize + 1)
			return theSize >= xdbAtom.atomSize && theType != kXml;
		var anID = new DataView(theBytes.buffer, theBytes.byteOffset + theAt + 8, 4)
			.getInt32(0, kLittleEndianHost);
		if (!(anID >= 1 && anID < kLastID))
			return false;
		return theType != kXml || theBytes[theAt + xdbAtom.atomSize] == 0x3C;
	}
	var kLittleEndianHost = xdb.database.getPlatformOrdering() == xdb.littleEndianOrdering;

	function resumeOffset(theBytes, theFrom, theEnd) {
		for (var at = theFrom; at + 8 <= theEnd; at++) {
			var aNext = at;
			for (var n = 0; n < 4 && aNext < theEnd; n++) {
				if (theEnd - aNext < 8)
					break;
				var aSize = be32(theBytes, aNext), aType = be32(theBytes, aNext + 4) | 0;
				if (aSize < 8 || aSize > theEnd - aNext)
					break;
				if (isRecordType(aType) ? !resumedRecord(theBytes, aNext, aSize, aType) : aType != kFree)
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
		var aPath = this.path, aFlags = this.flags;
		createWithDefaults(this, primary, aPath, function () { primary.create(aPath, aFlags); });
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
			// The identifiers are collected as they come: a result set would take nextID bits.
			var aStale = [];
			theIndex.filterSearch(undefined, {
				addID: function (theID) {
					if (!live[theID] && aStale.indexOf(theID) < 0)
						aStale.push(theID);
				}
			});
			aStale.sort(function (a, b) { return a - b; });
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
			this._closeUnwritten(this.primary);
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
})();
