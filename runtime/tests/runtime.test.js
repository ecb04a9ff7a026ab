// Runtime globals: Chunk, FileSystem, trace, Nuv, the engine error, host constructors.

var ENOENT = 2, EISDIR = 21;

// --- Chunk -----------------------------------------------------------------------------------

test("Chunk from a length, a string, bytes and another chunk", function () {
	var aBytes = new Uint8Array([0, 1, 2, 3, 4, 5, 250]);
	var cases = [
		["no argument", new Chunk(), []],
		["a length", new Chunk(3), [0, 0, 0]],
		["a length as text", new Chunk("2"), [50]],
		["ASCII", new Chunk("AB"), [65, 66]],
		["U+00E9", new Chunk("\u00e9"), [0xc3, 0xa9]],
		["a surrogate pair", new Chunk("\ud83d\ude00"), [0xf0, 0x9f, 0x98, 0x80]],
		["a lone surrogate", new Chunk("a\ud800b"), [0x61, 0xef, 0xbf, 0xbd, 0x62]],
		["an ArrayBuffer", new Chunk(aBytes.buffer), [0, 1, 2, 3, 4, 5, 250]],
		["a typed array view", new Chunk(aBytes.subarray(2, 5)), [2, 3, 4]],
		["a wider typed array", new Chunk(new Uint16Array([0x0102])), [2, 1]],
		["a chunk", new Chunk(new Chunk("xyz")), [120, 121, 122]]
	];
	cases.forEach(function (aCase) {
		assertEqual(aCase[1].length, aCase[2].length, aCase[0] + ": length");
		assertDeepEqual(bytesOf(aCase[1]), aCase[2], aCase[0]);
	});
});

test("Chunk length is read-only and a bad length is refused", function () {
	var aChunk = new Chunk(4);
	aChunk.length = 100;
	assertEqual(aChunk.length, 4);
	assertThrows(function () { new Chunk(-1); }, /length/);
	assertThrows(function () { new Chunk(NaN); }, /length/);
	assertThrows(function () { new Chunk({}); });
});

test("toArrayBuffer copies; toString decodes UTF-8", function () {
	var aChunk = new Chunk("h\u00e9llo \ud83d\ude00");
	var aCopy = new Uint8Array(aChunk.toArrayBuffer());
	aCopy[0] = 72;
	assertEqual(aChunk.toString(), "h\u00e9llo \ud83d\ude00", "the chunk kept its bytes");
	assertEqual(new Chunk(aCopy).toString(), "H\u00e9llo \ud83d\ude00");
	assertEqual(new Chunk(new Uint8Array([0x61, 0xff, 0x62])).toString(), "a\ufffdb");
	assertEqual(new Chunk(0).toArrayBuffer().byteLength, 0);
});

test("Chunk is a host constructor: instances, prototype, length and name", function () {
	var aChunk = new Chunk(1);
	assert(aChunk instanceof Chunk);
	assertEqual(Object.getPrototypeOf(aChunk), Chunk.prototype);
	assertEqual(Chunk.prototype.constructor, Chunk);
	assertEqual(typeof Chunk, "function");
	assertEqual(Chunk.length, 1);
	assertEqual(Chunk.name, "Chunk");
	assert(!({} instanceof Chunk));
	assertThrows(function () { Chunk.prototype.toString.call({}); }, /not a chunk/);
	assertThrows(function () { Chunk.prototype.toArrayBuffer.call(Chunk.prototype); }, /not a chunk/);
});

test("many chunks come and go without trouble", function () {
	var aTotal = 0;
	for (var i = 0; i < 20000; i++)
		aTotal += new Chunk(1024).length;
	assertEqual(aTotal, 20000 * 1024);
});

// --- FileSystem ------------------------------------------------------------------------------

test("getFileInfo describes files and folders and is undefined for nothing", function () {
	var aFolder = scratchPath("folder");
	assert(FileSystem.makeDirectory(aFolder + "/a/b"), "nested folders made");
	var aPath = aFolder + "/a/file";
	FileSystem.writeChunk(aPath, new Chunk("12345"));
	var anInfo = FileSystem.getFileInfo(aPath);
	assertDeepEqual([anInfo.path, anInfo.size, anInfo.file, anInfo.directory], [aPath, 5, true, false]);
	assert(anInfo.modified instanceof Date);
	assert(Math.abs(anInfo.modified.getTime() - Date.now()) < 60000, "modified just now");
	var aFolderInfo = FileSystem.getFileInfo(aFolder + "/a/b");
	assertDeepEqual([aFolderInfo.file, aFolderInfo.directory], [false, true]);
	assertEqual(FileSystem.getFileInfo(aFolder + "/none"), undefined);
	assert(FileSystem.makeDirectory(aFolder + "/a"), "an existing folder is fine");
	assert(!FileSystem.makeDirectory(aPath + "/below"), "not below a file");
});

test("listDirectory sorts the names; deleteFile removes a file", function () {
	var aFolder = scratchPath("list");
	FileSystem.makeDirectory(aFolder);
	["b", "a", "c.txt"].forEach(function (aName) { FileSystem.writeChunk(aFolder + "/" + aName, new Chunk(1)); });
	assertDeepEqual(FileSystem.listDirectory(aFolder), ["a", "b", "c.txt"]);
	assertEqual(FileSystem.deleteFile(aFolder + "/b"), true);
	assertEqual(FileSystem.deleteFile(aFolder + "/b"), false);
	assertDeepEqual(FileSystem.listDirectory(aFolder), ["a", "c.txt"]);
	assertEqual(FileSystem.listDirectory(aFolder + "/none"), undefined);
});

test("readChunk and writeChunk: replace, or write at an offset without truncating", function () {
	var aPath = scratchPath("bytes");
	assertEqual(FileSystem.readChunk(aPath), undefined);
	FileSystem.writeChunk(aPath, new Uint8Array([1, 2, 3, 4, 5, 6]));
	FileSystem.writeChunk(aPath, new Chunk("AB"), 2);
	assertDeepEqual(bytesOf(FileSystem.readChunk(aPath)), [1, 2, 65, 66, 5, 6]);
	FileSystem.writeChunk(aPath, new Uint8Array([9]).buffer, 8);
	assertDeepEqual(bytesOf(FileSystem.readChunk(aPath)), [1, 2, 65, 66, 5, 6, 0, 0, 9]);
	FileSystem.writeChunk(aPath, new Chunk("z"));
	assertDeepEqual(bytesOf(FileSystem.readChunk(aPath)), [122]);
	FileSystem.writeChunk(aPath, new Chunk(0));
	assertEqual(FileSystem.readChunk(aPath).length, 0);
});

// --- The engine error ------------------------------------------------------------------------

test("a failing host function raises an Error carrying the platform's code", function () {
	var aFolder = scratchPath("error");
	FileSystem.makeDirectory(aFolder);
	var anError = assertThrows(function () { FileSystem.writeChunk(aFolder, new Chunk(1)); });
	assert(anError instanceof Error, "an Error");
	assertEqual(anError.code, EISDIR);
	assert(/^writeChunk: /.test(anError.message), "names the host function: " + anError.message);
	anError = assertThrows(function () { FileSystem.writeChunk(aFolder + "/none/file", new Chunk(1)); });
	assertEqual(anError.code, ENOENT);
	assertThrows(function () { FileSystem.writeChunk(aFolder + "/x", 42); }, /expects a Chunk/);
});

test("Nuv.Error.Native makes the same kind of error", function () {
	var anError = Nuv.Error.Native(13, "denied");
	assert(anError instanceof Error);
	assertDeepEqual([anError.code, anError.message], [13, "denied"]);
});

test("an exception thrown by a script called from a host function reaches the caller unchanged", function () {
	var aThrown = { marker: true };
	var aFile = scratchPath("include");
	FileSystem.writeChunk(aFile, new Chunk("throw globalThis.__thrown;"));
	globalThis.__thrown = aThrown;
	try {
		var aCaught;
		try { Nuv.include(aFile); } catch (e) { aCaught = e; }
		assertEqual(aCaught, aThrown);
	} finally {
		delete globalThis.__thrown;
	}
});

// --- trace and Nuv ---------------------------------------------------------------------------

test("trace is a function of one declared argument returning nothing", function () {
	assertEqual(typeof trace, "function");
	assertEqual(trace.length, 1);
	assertEqual(trace(""), undefined);
});

test("Nuv gives the arguments as strings, the environment and include", function () {
	assert(Array.isArray(Nuv.argv));
	assert(Nuv.argv.every(function (anArgument) { return typeof anArgument === "string"; }));
	assert(/\.test\.js$/.test(Nuv.argv[0]), "the suite is the harness's argument");
	assertEqual(typeof Nuv.getenv("NUV_TEST_TMP"), "string");
	assertEqual(Nuv.getenv("NUV_SURELY_NOT_SET_ANYWHERE"), undefined);
	var aFile = scratchPath("included.js");
	FileSystem.writeChunk(aFile, new Chunk("var includedValue = 6 * 7; includedValue + 1"));
	assertEqual(Nuv.include(aFile), 43);
	assertEqual(includedValue, 42, "evaluated in the global scope");
	assertThrows(function () { Nuv.include(aFile + ".none"); }, /cannot read/);
	assertEqual(typeof Nuv.exit, "function");
	assertEqual(Color.white, 0xffffff);
});

test("runtime globals are not enumerable", function () {
	var aKeys = Object.keys(globalThis);
	["trace", "Chunk", "FileSystem", "Nuv", "xdbAtom"].forEach(function (aName) {
		assert(aName in globalThis, aName + " exists");
	});
	["trace", "Chunk", "FileSystem", "Nuv"].forEach(function (aName) {
		assertEqual(aKeys.indexOf(aName), -1, aName);
	});
});
