// The comparison benchmark (make bench-compare): the same phases on the same records for our
// database and its peers, one contender after the other, then one table.
//   node bench/compare/main.js --nuv-run=PATH --modules=DIR --folder=DIR [--records=N[,N...]] [--peers=LIST]
// --records: record counts (default 100000); with several, a second table gives our cost per
// operation at each count. --peers: a comma-separated subset of the peer modes, or "none".
// --clock: "thread" (default), rates by the processor time of each contender's script thread, which
// other work on a shared machine disturbs little; "wall", rates by elapsed time.
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const options = {};
for (const anArgument of process.argv.slice(2)) {
	const aMatch = /^--([a-z-]+)=(.*)$/.exec(anArgument);
	if (!aMatch)
		throw new Error("unknown argument " + anArgument);
	options[aMatch[1]] = aMatch[2];
}
for (const aRequired of ["nuv-run", "modules", "folder"])
	if (!options[aRequired])
		throw new Error("--" + aRequired + " is required");

const kPeers = [
	{ mode: "sqlite-each", title: "SQLite each", likeForLike: true },
	{ mode: "sqlite-transaction", title: "SQLite 1 tx", likeForLike: false },
	{ mode: "lmdb-each", title: "LMDB each", likeForLike: true },
	{ mode: "lmdb-transaction", title: "LMDB 1 tx", likeForLike: false }
];
const kPhases = [
	["insert", "insert"],
	["insert-batch", "insert, batched (peers: their insert)"],
	["exact-string", "exact search, string key"],
	["exact-integer", "exact search, integer key"],
	["prefix", "prefix search"],
	["range", "range over numbers"],
	["scan", "full scan with a predicate"],
	["sort", "sort all by two keys"],
	["iterate", "iterate records"],
	["update", "update 10%"],
	["delete", "delete 10%"],
	["reopen", "close + reopen + count"],
	["compact", "compact / VACUUM / compacting copy"]
];
// Phases that are one operation over every record.
const kWholePhases = ["scan", "sort", "reopen", "compact"];
const sizes = (options.records || "100000").split(",").map(Number);
const peerModes = options.peers == "none" ? [] : options.peers ? options.peers.split(",") : kPeers.map((p) => p.mode);
const peers = kPeers.filter((p) => peerModes.includes(p.mode));
const here = __dirname;
for (const aPath of ["nuv-run", "modules", "folder"])
	options[aPath] = path.resolve(options[aPath]);

// Runs one contender; returns {phases: {key: {ops, seconds, check}}, sizes: {...}, peakKB}.
function run(theTitle, theCommand, theArguments) {
	process.stderr.write("# " + theTitle + " ... ");
	const aStart = Date.now();
	const aRun = spawnSync(theCommand, theArguments, { encoding: "utf8", maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "inherit"] });
	if (aRun.status !== 0)
		throw new Error(theTitle + " failed (status " + aRun.status + ")\n" + aRun.stdout);
	process.stderr.write(((Date.now() - aStart) / 1000).toFixed(1) + " s\n");
	const aResult = { phases: {}, sizes: {}, peakKB: 0 };
	for (const aLine of aRun.stdout.split("\n")) {
		if (!aLine.startsWith("RESULT "))
			continue;
		const anItem = JSON.parse(aLine.substring(7));
		if (anItem.phase)
			aResult.phases[anItem.phase] = anItem;
		else if (anItem.size)
			aResult.sizes[anItem.size] = anItem.bytes;
		else if (anItem.peakKB)
			aResult.peakKB = anItem.peakKB;
	}
	return aResult;
}

const byWallClock = options.clock == "wall";
// Phases in which a peer works on threads of its own (LMDB closes and makes its compacting copy
// off the script thread): rated by elapsed time whatever the clock.
const kElapsedPhases = ["reopen", "compact"];
// A phase only we run, with the peers' phase it is compared with.
const kPeerPhases = { "insert-batch": "insert" };
function phaseOf(theResult, thePhase) {
	return theResult && (theResult.phases[thePhase] || theResult.phases[kPeerPhases[thePhase]]);
}
function rate(theResult, thePhase) {
	const anItem = phaseOf(theResult, thePhase);
	const aSeconds = byWallClock || kElapsedPhases.includes(thePhase) ? anItem && anItem.seconds : anItem && anItem.cpu;
	return anItem ? anItem.ops / Math.max(aSeconds, 0.0005) : NaN;
}
function formatRate(theRate) {
	if (!isFinite(theRate))
		return "-";
	if (theRate >= 100)
		return Math.round(theRate).toLocaleString("en-US");
	return theRate.toPrecision(3);
}
function ratio(theOurs, thePeer) {
	return thePeer > 0 ? theOurs / thePeer : NaN;
}
function formatRatio(theRatio) {
	return isFinite(theRatio) ? (theRatio >= 0.1 ? theRatio.toFixed(2) : theRatio.toPrecision(2)) : "-";
}
function megabytes(theBytes) {
	return theBytes ? (theBytes / 1048576).toFixed(1) + " MB" : "-";
}
function table(theHeader, theRows) {
	const aWidths = theHeader.map((h, c) => Math.max(h.length, ...theRows.map((r) => String(r[c]).length)));
	const aLine = (theCells) => "| " + theCells.map((x, c) => c == 0 ? String(x).padEnd(aWidths[c]) : String(x).padStart(aWidths[c])).join(" | ") + " |";
	return [aLine(theHeader), "|" + aWidths.map((w, c) => c == 0 ? "-".repeat(w + 2) : "-".repeat(w + 1) + ":").join("|") + "|",
		...theRows.map(aLine)].join("\n") + "\n";
}

const workload = path.join(here, "workload.js");
const results = {};
for (const aSize of sizes) {
	const aFolder = path.join(options.folder, String(aSize));
	const aResults = results[aSize] = {};
	aResults.ours = run("ours, " + aSize + " records", options["nuv-run"],
		[path.join(here, "ours.js"), workload, String(aSize), path.join(aFolder, "ours")]);
	for (const aPeer of peers)
		aResults[aPeer.mode] = run(aPeer.title + ", " + aSize + " records", process.execPath,
			[path.join(here, "peer.js"), aPeer.mode, String(aSize), path.join(aFolder, aPeer.mode), options.modules]);
	fs.rmSync(aFolder, { recursive: true, force: true });

	const aRows = kPhases.map(([aKey, aTitle]) => {
		const ours = rate(aResults.ours, aKey);
		const aPeerRates = peers.map((p) => rate(aResults[p.mode], aKey));
		const aLikeForLike = Math.max(...peers.filter((p) => p.likeForLike).map((p) => rate(aResults[p.mode], aKey)));
		const aBest = Math.max(...aPeerRates);
		return [aTitle, formatRate(ours), ...aPeerRates.map(formatRate), formatRatio(ratio(ours, aLikeForLike)), formatRatio(ratio(ours, aBest))];
	});
	const aFigure = (theFunction) => ["", theFunction(aResults.ours), ...peers.map((p) => theFunction(aResults[p.mode])), "", ""];
	aRows.push(["files after insert", ...aFigure((r) => megabytes(r.sizes.inserted)).slice(1)]);
	aRows.push(["files after compaction", ...aFigure((r) => megabytes(r.sizes.compacted)).slice(1)]);
	aRows.push(["peak memory", ...aFigure((r) => megabytes(r.peakKB * 1024)).slice(1)]);
	process.stdout.write("\n" + aSize.toLocaleString("en-US") + " records (ops/s by " + (byWallClock ? "elapsed time" : "processor time of the script thread, " + kElapsedPhases.join(" and ") + " by elapsed time") + "; ratios of our ops/s to the best like-for-like peer run and to the best peer run)\n\n");
	process.stdout.write(table(["Phase", "ours", ...peers.map((p) => p.title), "ours / like-for-like", "ours / best"], aRows));

	// Every contender must have found the same records.
	for (const [aKey] of kPhases) {
		if (aKey == "sort" || aKey == "compact")
			continue;
		const aChecks = [["ours", aResults.ours], ...peers.map((p) => [p.title, aResults[p.mode]])]
			.map(([aName, r]) => aName + " " + (phaseOf(r, aKey) ? phaseOf(r, aKey).check : "-"));
		if (new Set(aChecks.map((c) => c.substring(c.lastIndexOf(" ")))).size > 1)
			process.stdout.write("warning: contenders differ in " + aKey + ": " + aChecks.join(", ") + "\n");
	}
}

if (sizes.length > 1) {
	const aLast = sizes[sizes.length - 1], aBefore = sizes[sizes.length - 2];
	const aRows = kPhases.map(([aKey, aTitle]) => {
		const aCosts = sizes.map((s) => 1e6 / rate(results[s].ours, aKey) / (kWholePhases.includes(aKey) ? s : 1));
		return [aTitle, ...aCosts.map((c) => isFinite(c) ? c.toPrecision(3) : "-"), formatRatio(aCosts[aCosts.length - 1] / aCosts[aCosts.length - 2])];
	});
	process.stdout.write("\nOur cost per operation (µs) by record count; for the phases over all records (" + kWholePhases.join(", ") +
		") per record\n\n");
	process.stdout.write(table(["Phase", ...sizes.map((s) => s.toLocaleString("en-US")), aLast.toLocaleString("en-US") + " / " + aBefore.toLocaleString("en-US")], aRows));
}
