// A peer's side of the comparison benchmark, run by bench/compare/main.js under Node.js:
//   node bench/compare/peer.js MODE RECORDS FOLDER MODULES
// MODE is one of
//   sqlite-each         SQLite (WAL, synchronous=OFF): every write commits on its own
//   sqlite-transaction  SQLite (WAL, synchronous=OFF): the writes of a phase in one transaction
//   lmdb-each           LMDB (noSync): every write in a transaction of its own
//   lmdb-transaction    LMDB (noSync): the writes of a phase in one transaction
// MODULES is the node_modules folder holding better-sqlite3 and lmdb. The records, indexes and
// operations are those of our side (bench/compare/ours.js): a record table or database with the
// record as text (JSON) or MessagePack, and three secondary indexes (name case-insensitive, size,
// weight). Prints one line "RESULT {json}" per phase, then the file sizes and the peak memory.
"use strict";
const fs = require("fs");
const path = require("path");
const Workload = require("./workload.js");

const [mode, recordsArgument, folder, modules] = process.argv.slice(2);
const kRecords = Number(recordsArgument);
const work = new Workload(fs.readFileSync(Workload.statusPath, "utf8"), kRecords);
const perWrite = mode.endsWith("-each");

function report(theObject) {
	process.stdout.write("RESULT " + JSON.stringify(theObject) + "\n");
}
// Processor time of the script thread in seconds, as our side measures it.
function threadSeconds() {
	return Number(fs.readFileSync("/proc/self/schedstat", "utf8").split(" ")[0]) / 1e9;
}
async function phase(theKey, theOperations, theFunction) {
	const aStart = process.hrtime.bigint(), aStartCPU = threadSeconds();
	const aCheck = await theFunction();
	const aSeconds = Math.max(Number(process.hrtime.bigint() - aStart) / 1e9, 0.0005);
	report({ phase: theKey, ops: theOperations, seconds: aSeconds, cpu: threadSeconds() - aStartCPU, check: aCheck });
}
function folderBytes(theFolder) {
	let aTotal = 0;
	for (const aName of fs.readdirSync(theFolder)) {
		const aStat = fs.statSync(path.join(theFolder, aName));
		// LMDB's file may be sparse: count what is allocated when that is less.
		aTotal += aStat.isFile() ? Math.min(aStat.size, aStat.blocks * 512) : folderBytes(path.join(theFolder, aName));
	}
	return aTotal;
}

// --- SQLite ---------------------------------------------------------------------------------------

function sqlite() {
	const Database = require(path.join(modules, "better-sqlite3"));
	const file = path.join(folder, "db.sqlite");
	let db;
	let statements;
	function open() {
		db = new Database(file);
		db.pragma("journal_mode = WAL");
		db.pragma("synchronous = OFF");
		db.exec("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, size INTEGER, weight REAL, body TEXT);" +
			"CREATE INDEX IF NOT EXISTS byName ON records (name);" +
			"CREATE INDEX IF NOT EXISTS bySize ON records (size);" +
			"CREATE INDEX IF NOT EXISTS byWeight ON records (weight);");
		statements = {
			insert: db.prepare("INSERT INTO records (id, name, size, weight, body) VALUES (?, ?, ?, ?, ?)"),
			update: db.prepare("UPDATE records SET name = ?, size = ?, weight = ?, body = ? WHERE id = ?"),
			remove: db.prepare("DELETE FROM records WHERE id = ?"),
			byName: db.prepare("SELECT id FROM records WHERE name = ?").pluck(),
			bySize: db.prepare("SELECT id FROM records WHERE size = ?").pluck(),
			prefix: db.prepare("SELECT id FROM records WHERE name >= ? AND name < ?").pluck(),
			range: db.prepare("SELECT id FROM records WHERE weight >= ? AND weight < ?").pluck(),
			scan: db.prepare("SELECT id, body FROM records"),
			sort: db.prepare("SELECT id FROM records ORDER BY name, size DESC").pluck(),
			get: db.prepare("SELECT body FROM records WHERE id = ?").pluck(),
			count: db.prepare("SELECT count(*) FROM records").pluck()
		};
	}
	// The writes of a phase: one transaction, or each statement on its own.
	function writes(theFunction) {
		return perWrite ? theFunction() : db.transaction(theFunction)();
	}
	function put(theID, theRecord) {
		statements.insert.run(theID, theRecord.name, theRecord.size, theRecord.weight, JSON.stringify(theRecord));
	}
	return {
		open,
		insert: () => writes(() => { for (let i = 0; i < kRecords; i++) put(i + 1, work.record(i)); }),
		exactName: (theName) => statements.byName.all(theName).length,
		exactSize: (theSize) => statements.bySize.all(theSize).length,
		prefix: (thePrefix) => statements.prefix.all(thePrefix,
			thePrefix.slice(0, -1) + String.fromCharCode(thePrefix.charCodeAt(thePrefix.length - 1) + 1)).length,
		range: (theLow, theHigh) => statements.range.all(theLow, theHigh).length,
		scan: (theSection) => {
			let n = 0;
			for (const aRow of statements.scan.iterate())
				if (JSON.parse(aRow.body).section == theSection)
					n++;
			return n;
		},
		sort: () => statements.sort.all().length,
		get: (theID) => JSON.parse(statements.get.get(theID)),
		update: (thePositions) => writes(() => {
			for (const i of thePositions) {
				const aRecord = work.updated(i);
				statements.update.run(aRecord.name, aRecord.size, aRecord.weight, JSON.stringify(aRecord), i + 1);
			}
		}),
		remove: (thePositions) => writes(() => { for (const i of thePositions) statements.remove.run(i + 1); }),
		count: () => statements.count.get(),
		close: () => { db.pragma("wal_checkpoint(TRUNCATE)"); db.close(); },
		compact: () => { db.exec("VACUUM"); db.pragma("wal_checkpoint(TRUNCATE)"); return statements.count.get(); },
		bytes: () => folderBytes(folder)
	};
}

// --- LMDB -----------------------------------------------------------------------------------------

function lmdb() {
	const { open: openEnvironment } = require(path.join(modules, "lmdb"));
	const envPath = path.join(folder, "env");
	let env, records, byName, bySize, byWeight;
	function open() {
		env = openEnvironment({ path: envPath, noSync: true, maxDbs: 8, mapSize: 64 * 1024 * 1024 * 1024 });
		records = env.openDB("records", { keyEncoding: "uint32" });
		byName = env.openDB("byName", { dupSort: true, encoding: "ordered-binary" });
		bySize = env.openDB("bySize", { dupSort: true, encoding: "ordered-binary" });
		byWeight = env.openDB("byWeight", { dupSort: true, encoding: "ordered-binary" });
	}
	function writes(theFunction) {
		return perWrite ? theFunction() : env.transactionSync(theFunction);
	}
	function each(theFunction) {
		return perWrite ? env.transactionSync(theFunction) : theFunction();
	}
	function putKeys(theID, theRecord) {
		byName.put(theRecord.name.toLowerCase(), theID);
		bySize.put(theRecord.size, theID);
		byWeight.put(theRecord.weight, theID);
	}
	function removeKeys(theID, theRecord) {
		byName.remove(theRecord.name.toLowerCase(), theID);
		bySize.remove(theRecord.size, theID);
		byWeight.remove(theRecord.weight, theID);
	}
	function countValues(theValues) {
		let n = 0;
		for (const _ of theValues)
			n++;
		return n;
	}
	return {
		open,
		insert: () => writes(() => {
			for (let i = 0; i < kRecords; i++) {
				const aRecord = work.record(i);
				each(() => { records.put(i + 1, aRecord); putKeys(i + 1, aRecord); });
			}
		}),
		exactName: (theName) => countValues(byName.getValues(theName.toLowerCase())),
		exactSize: (theSize) => countValues(bySize.getValues(theSize)),
		prefix: (thePrefix) => countValues(byName.getRange({ start: thePrefix, end: thePrefix + "\uffff" })),
		range: (theLow, theHigh) => countValues(byWeight.getRange({ start: theLow, end: theHigh })),
		scan: (theSection) => {
			let n = 0;
			for (const { value } of records.getRange())
				if (value.section == theSection)
					n++;
			return n;
		},
		// LMDB has no ordering by two keys: the name index gives the first, the size index the second.
		sort: () => {
			const aSize = new Map();
			for (const { key, value } of bySize.getRange())
				aSize.set(value, key);
			const anOrder = [];
			for (const { key, value } of byName.getRange())
				anOrder.push({ name: key, id: value, size: aSize.get(value) });
			anOrder.sort((a, b) => a.name < b.name ? -1 : a.name > b.name ? 1 : b.size - a.size);
			return anOrder.length;
		},
		get: (theID) => records.get(theID),
		update: (thePositions) => writes(() => {
			for (const i of thePositions)
				each(() => {
					const anOld = records.get(i + 1);
					const aRecord = work.updated(i);
					removeKeys(i + 1, anOld);
					records.put(i + 1, aRecord);
					putKeys(i + 1, aRecord);
				});
		}),
		remove: (thePositions) => writes(() => {
			for (const i of thePositions)
				each(() => {
					const anOld = records.get(i + 1);
					removeKeys(i + 1, anOld);
					records.remove(i + 1);
				});
		}),
		count: () => records.getStats().entryCount,
		close: () => env.close(),
		// A compacting copy of the environment.
		compact: async () => {
			const aCopy = path.join(folder, "compacted");
			fs.mkdirSync(aCopy, { recursive: true });
			await env.backup(aCopy, true);
			return records.getStats().entryCount;
		},
		bytes: () => folderBytes(folder)
	};
}

async function main() {
	fs.rmSync(folder, { recursive: true, force: true });
	fs.mkdirSync(folder, { recursive: true });
	const store = mode.startsWith("sqlite") ? sqlite() : lmdb();
	store.open();
	await phase("insert", kRecords, () => { store.insert(); return store.count(); });
	report({ size: "inserted", bytes: store.bytes() });
	await phase("exact-string", work.exactSearches, () => {
		let n = 0;
		for (let j = 0; j < work.exactSearches; j++)
			n += store.exactName(work.exactName(j));
		return n;
	});
	await phase("exact-integer", work.exactSearches, () => {
		let n = 0;
		for (let j = 0; j < work.exactSearches; j++)
			n += store.exactSize(work.exactSize(j));
		return n;
	});
	await phase("prefix", work.prefixSearches, () => {
		let n = 0;
		for (let j = 0; j < work.prefixSearches; j++)
			n += store.prefix(work.prefix(j));
		return n;
	});
	await phase("range", work.rangeSearches, () => {
		let n = 0;
		for (let j = 0; j < work.rangeSearches; j++) {
			const aRange = work.range(j);
			n += store.range(aRange.low, aRange.high);
		}
		return n;
	});
	await phase("scan", 1, () => store.scan(work.scanSection));
	await phase("sort", 1, () => store.sort());
	await phase("iterate", work.iterations, () => {
		let n = 0;
		for (let j = 0; j < work.iterations; j++)
			n += store.get(work.iterated(j) + 1).size;
		return n;
	});
	const changed = [], deleted = [];
	for (let j = 0; j < work.changes; j++) {
		changed.push(work.changed(j));
		deleted.push(work.deleted(j));
	}
	await phase("update", work.changes, () => { store.update(changed); return store.count(); });
	await phase("delete", work.changes, () => { store.remove(deleted); return store.count(); });
	await phase("reopen", work.reopens, async () => {
		for (let j = 0; j < work.reopens; j++) {
			await store.close();
			store.open();
		}
		return store.count();
	});
	report({ size: "changed", bytes: store.bytes() });
	await phase("compact", 1, () => store.compact());
	report({ size: "compacted", bytes: mode.startsWith("lmdb") ? folderBytes(path.join(folder, "compacted")) : store.bytes() });
	await store.close();
	report({ peakKB: process.resourceUsage().maxRSS });
}
main().catch((theError) => { console.error(theError); process.exit(1); });
