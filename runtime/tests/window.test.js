// Runtime windows from script, and the skin framework driving components in one. Needs a
// display: runs under xvfb-run.

function waitFor(condition) {
	assert(Nuv.wait(5000, condition), "timed out waiting for " + condition);
}

// --- Nuv.Window ----------------------------------------------------------------------------------

test("a window is made, shown, resized and closed from script", function () {
	var w = new Nuv.Window({ title: "First", width: 200, height: 120 });
	assert(w instanceof Nuv.Window);
	assertDeepEqual([w.title, w.width, w.height, w.visible, w.closed], ["First", 200, 120, false, false]);
	w.title = "Renamed \u00e9";
	assertEqual(w.title, "Renamed \u00e9");
	w.show();
	assertEqual(w.visible, true);
	var sizes = [];
	w.onSized = function (width, height) { assertEqual(this, w); sizes.push([width, height]); };
	w.setSize(320, 240);
	waitFor(function () { return sizes.length > 0; });
	assertDeepEqual(sizes[sizes.length - 1], [320, 240]);
	assertDeepEqual([w.width, w.height], [320, 240]);
	var moves = [];
	w.onMoved = function (x, y) { moves.push([x, y]); };
	w.move(50, 40);
	waitFor(function () { return moves.length > 0; });
	assertDeepEqual(moves[moves.length - 1], [50, 40]);
	assertDeepEqual([w.x, w.y], [50, 40]);
	w.hide();
	assertEqual(w.visible, false);
	w.close();
	assertEqual(w.closed, true);
	w.close();  // twice does nothing
});

test("every operation but close on a closed window is refused", function () {
	var w = new Nuv.Window();
	w.close();
	var operations = {
		show: function () { w.show(); }, hide: function () { w.hide(); },
		setSize: function () { w.setSize(10, 10); }, move: function () { w.move(1, 1); },
		paintRectangle: function () { w.paintRectangle(0, 0, 1, 1, 0); },
		snapshot: function () { w.snapshot(scratchPath("closed.png")); },
		title: function () { return w.title; }, width: function () { return w.width; },
		settingTitle: function () { w.title = "x"; }
	};
	Object.keys(operations).forEach(function (name) {
		assertThrows(operations[name], /the window is closed/, name);
	});
	assertThrows(function () { Nuv.Window.prototype.show.call({}); }, /not a window/);
	assertThrows(function () { Nuv.Window.prototype.show.call(new Chunk(16)); }, /not a window/);
	assertThrows(function () { Nuv.Window(); }, /new Nuv.Window/);
});

test("windows of bad options and bad sizes are refused with the reason", function () {
	var cases = [
		[{ width: -1 }, RangeError, /width must be from 1 to 8192/],
		[{ width: 0 }, RangeError, /width must be from 1/],
		[{ height: 8193 }, RangeError, /height must be from 1 to 8192/],
		[{ height: 1e12 }, RangeError, /height/],
		[{ width: NaN }, RangeError, /width/],
		[{ width: Infinity }, RangeError, /width/],
		[{ width: "300" }, TypeError, /width must be a number/],
		[{ background: 0x1000000 }, RangeError, /color/],
		[{ background: -1 }, RangeError, /color/],
		["big", TypeError, /options must be an object/]
	];
	cases.forEach(function (c) {
		var e = assertThrows(function () { new Nuv.Window(c[0]); }, c[2], JSON.stringify(c[0]));
		assert(e instanceof c[1], JSON.stringify(c[0]) + ": " + e);
	});
	var w = new Nuv.Window({ width: 100, height: 100 });
	try {
		assertThrows(function () { w.setSize(-10, 50); }, /width must be from 1/);
		assertThrows(function () { w.setSize(50, 99999); }, /height must be from 1/);
		assertThrows(function () { w.paintRectangle(0, 0, -1, 5, 0); }, /width must be from 0/);
		assertThrows(function () { w.paintRectangle(0, 0, 5, 5, "white"); }, /color .* must be a number/);
		assertThrows(function () { w.paintRectangle(0, 0, 5, 5); }, /color/);
		assertThrows(function () { w.paintRectangle(1e10, 0, 5, 5, 0); }, /x must be from/);
		w.paintRectangle(0, 0, 0, 0, 0);  // nothing to paint is no error
		assertThrows(function () { w.snapshot(scratchPath("hidden.png")); }, /the window is hidden/);
		w.show();
		assertThrows(function () { w.snapshot(""); }, /non-empty string/);
		var e = assertThrows(function () { w.snapshot(scratchPath("no-folder") + "/x.png"); }, /snapshot: /);
		assertEqual(e.code, 2, "ENOENT");
	} finally {
		w.close();
	}
});

test("a snapshot replaces its file only once the image is written", function () {
	var w = new Nuv.Window({ width: 30, height: 20 });
	try {
		w.show();
		var path = scratchPath("shot.png");
		w.snapshot(path);
		var bytes = bytesOf(FileSystem.readChunk(path));
		assertDeepEqual(bytes.slice(0, 8), [137, 80, 78, 71, 13, 10, 26, 10], "PNG signature");
		assertEqual(FileSystem.getFileInfo(path + ".partial"), undefined);
	} finally {
		w.close();
	}
});

// --- Nuvin in a window ----------------------------------------------------------------------------

// A component that records every call of the protocol into `log`.
var log = [];
var recorder = Object.create(Nuvin.component);
["initialize", "load", "initializeData", "shown", "moved", "sized", "scrollTo", "draw", "terminateData",
	"unload", "terminate"].forEach(function (name) {
	recorder[name] = function () {
		log.push(this.id + "." + name);
		if (this.failIn === name) throw new Error("broken in " + name);
		return Nuvin.component[name].apply(this, arguments);
	};
});
recorder.failIn = "";
recorder.load = function (queue, uri) {
	log.push(this.id + ".load");
	if (this.failIn === "load") throw new Error("broken in load");
	this.data = { from: uri, queue: queue };
};
recorder.initializeData = function (queue, data) {
	log.push(this.id + ".initializeData");
	if (this.failIn === "initializeData") throw new Error("broken in initializeData");
	this.seenData = data;
};
Nuvin.addComponent("recorder", recorder, { failIn: "string" });

var kDocument =
	"<s:window xmlns:s=\"urn:nuv:skin\" title=\"Recorded\" width=\"300\" height=\"200\" background=\"#101010\">" +
	"<object name=\"skins\"><s:skin name=\"frame\" color=\"#00ff00\">" +
	"<array name=\"cutouts\">" + [[0, 0, 3, 2], [3, 0, 1, 2], [4, 0, 3, 2], [0, 2, 3, 1], [3, 2, 1, 1], [4, 2, 3, 1],
		[0, 3, 3, 2], [3, 3, 1, 2], [4, 3, 3, 2]].map(function (c) {
		return "<s:cutout x=\"" + c[0] + "\" y=\"" + c[1] + "\" width=\"" + c[2] + "\" height=\"" + c[3] + "\"/>";
	}).join("") + "</array></s:skin></object>" +
	"<array name=\"components\">" +
	"<s:recorder id=\"a\" x=\"10\" y=\"20\" width=\"200\" height=\"100\" skin=\"frame\" anchor=\"left top right bottom\"/>" +
	"<s:recorder id=\"b\" x=\"250\" y=\"150\" width=\"40\" height=\"40\" anchor=\"right bottom\"/>" +
	"<s:recorder id=\"c\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" skin=\"nowhere\"/>" +
	"</array></s:window>";

var recordedPath;
function loadRecorded(document) {
	var path = recordedPath = scratchPath("skin.xml");
	FileSystem.writeChunk(path, new Chunk(document || kDocument));
	var w = new Nuv.Window({ width: 300, height: 200 });
	w.show();
	log = [];
	return Nuvin.load(w, path);
}

test("the framework drives each component through the protocol in order", function () {
	var errors = [];
	Nuvin.onError = function (component, message) { errors.push(component.id + ": " + message); };
	var root = loadRecorded();
	try {
		assertDeepEqual(log, [
			"a.initialize", "b.initialize", "c.initialize", "a.load", "b.load", "c.load",
			"a.initializeData", "b.initializeData", "c.initializeData", "a.shown", "b.shown", "c.shown",
			"a.draw", "b.draw", "c.draw"]);
		assertDeepEqual(errors, ["c: unknown skin \"nowhere\""]);
		var a = root.getComponent("a");
		assertEqual(a.root, root);
		assertEqual(a.container, root);
		assertEqual(root.window.title, "Recorded");
		assertEqual(root.getBaseURI(), Nuvin.pathToURI(recordedPath));
		assertEqual(a.data.from, root.getBaseURI(), "load gets the document's URI");
		assertEqual(a.seenData, a.data, "initializeData gets what load made");
		assertEqual(a.data.queue, root.getComponent("b").data.queue, "one queue for the document");
		assertDeepEqual([a.skin.cutouts[1].height, a.skin.cutouts[3].width], [2, 3], "bound skin");
		assertEqual(root.getComponent("c").skin, Nuvin.skins.plain, "an unknown skin falls back to none");

		log = [];
		root.window.setSize(400, 260);
		waitFor(function () { return root.width === 400 && root.height === 260; });
		assertDeepEqual(log, ["a.sized", "b.moved", "a.draw", "b.draw", "c.draw"]);
		var b = root.getComponent("b");
		assertDeepEqual([a.x, a.y, a.width, a.height], [10, 20, 300, 160], "anchored on all sides: grows");
		assertDeepEqual([b.x, b.y, b.width, b.height], [350, 210, 40, 40], "anchored right and bottom: moves");

		log = [];
		root.setShown(b, false);
		assertEqual(b.visible, false);
		root.setShown(b, true);
		assertDeepEqual(log, ["b.shown", "a.draw", "c.draw", "b.shown", "a.draw", "b.draw", "c.draw"],
			"a hidden component is not drawn");

		log = [];
		root.unload();
		assertDeepEqual(log, ["c.terminateData", "c.unload", "c.terminate", "b.terminateData", "b.unload", "b.terminate",
			"a.terminateData", "a.unload", "a.terminate"]);
		assertEqual(a.skin, "frame", "unbound: the skin is its name again");
		assertEqual(a.root, null);
		root.unload();  // twice does nothing
	} finally {
		Nuvin.onError = null;
		if (root.window) root.unload();
	}
});

test("a component that fails is taken back through its steps and left out", function () {
	var errors = [];
	Nuvin.onError = function (component, message) { errors.push(component.id + ": " + message); };
	var root = loadRecorded(kDocument.replace("id=\"b\"", "id=\"b\" failIn=\"initializeData\"")
		.replace("skin=\"nowhere\"", "failIn=\"load\""));
	try {
		var w = root.window;
		assertDeepEqual(errors, ["c: load: broken in load", "b: initializeData: broken in initializeData"]);
		assertDeepEqual(log, [
			"a.initialize", "b.initialize", "c.initialize",
			"a.load", "b.load", "c.load", "c.terminate",
			"a.initializeData", "b.initializeData", "b.unload", "b.terminate",
			"a.shown", "a.draw"]);
		log = [];
		root.window.setSize(310, 210);
		waitFor(function () { return root.width === 310; });
		assertDeepEqual(log, ["a.sized", "a.draw"], "only the live component follows the window");
		log = [];
		root.unload();
		assertDeepEqual(log, ["a.terminateData", "a.unload", "a.terminate"]);
		w.close();
	} finally {
		Nuvin.onError = null;
	}
});

test("loading a second document into a window unloads the first; bad targets are refused", function () {
	var root = loadRecorded();
	var w = root.window;
	try {
		log = [];
		var second = Nuvin.load(w, recordedPath);
		assertDeepEqual(log.slice(0, 9), ["c.terminateData", "c.unload", "c.terminate", "b.terminateData", "b.unload",
			"b.terminate", "a.terminateData", "a.unload", "a.terminate"]);
		assertEqual(root.window, null);
		assertEqual(second.window, w);
		second.unload();
		assertEqual(w.onSized, null, "the window's own handler is back");
		assertThrows(function () { Nuvin.load({}, recordedPath); }, /not a window/);
		w.close();
		assertThrows(function () { Nuvin.load(w, recordedPath); }, /the window is closed/);
	} finally {
		if (!w.closed) w.close();
	}
});
