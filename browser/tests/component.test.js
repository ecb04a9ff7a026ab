// The skin element `browser` on local pages: what `load` makes of `href`, the forwarding wrapper
// and an "x-id:" handler's objects, setURI, the scroll offsets across notifications, and the
// component without a page.

var kCutouts = (function () {
	var text = "";
	for (var i = 0; i < 9; i++) text += '<s:cutout x="0" y="0" width="' + (i === 3 ? 3 : 1) + '" height="' + (i === 1 ? 2 : 1) + '"/>';
	return text;
})();

// A skin document with one component element; attributes as given.
function skinDocument(theFolder, theElement) {
	var path = theFolder + "/window.xml";
	FileSystem.writeChunk(path, new Chunk(
		'<s:window xmlns:s="urn:nuv:skin" width="320" height="240">' +
		'<object name="skins"><s:skin name="thin"><array name="cutouts">' + kCutouts + '</array></s:skin></object>' +
		'<array name="components">' + theElement + '</array></s:window>'));
	return path;
}

function freshFolder(theName) {
	var aPath = scratchPath(theName);
	FileSystem.makeDirectory(aPath);
	return aPath;
}

function page(theFolder, theName, theBody) {
	FileSystem.writeChunk(theFolder + "/" + theName, new Chunk("<!DOCTYPE html><title>" + theName + "</title>" +
		"<body style='margin:0'>" + (theBody || "") + "<script>function size() { return innerWidth + 'x' + innerHeight; }</script>"));
	return "file://" + theFolder + "/" + theName;
}

// A test element whose notification hooks record what arrives.
var tracked = Object.create(Nuvin.browser);
tracked.loading = function () { this.log.push("loading"); };
tracked.loaded = function () { this.log.push("loaded"); };
tracked.notLoaded = function (theError) { this.log.push("notLoaded " + theError.code); };
Nuvin.addComponent("tracked", tracked, { href: "string" });

var errors = [];
Nuvin.onError = function (theComponent, theMessage) { errors.push(theComponent.id + ": " + theMessage); };

// Opens the document and answers its component "c" once its page has loaded (when it has one).
function open(theFolder, theElement) {
	errors = [];
	var root = Nuvin.open(skinDocument(theFolder, theElement));
	var c = root.getComponent("c");
	return { root: root, c: c, close: function () { var w = root.window; root.unload(); w.close(); } };
}

function loadedCount(c) { return c.log.filter(function (x) { return x === "loaded"; }).length; }
function waitLoaded(c, theCount) {
	assert(Nuv.wait(20000, function () { return loadedCount(c) >= theCount; }), "the page did not load");
}

test("href is resolved against the skin document; setURI merges relative addresses", function () {
	var folder = freshFolder("merge");
	FileSystem.makeDirectory(folder + "/pages");
	var first = page(folder, "pages/first.html"), second = page(folder, "pages/second.html"), third = page(folder, "third.html");
	var w = open(folder, '<s:tracked id="c" href="pages/first.html" x="0" y="0" width="320" height="240"/>');
	try {
		w.c.log = [];
		assertEqual(w.c.container.getBaseURI(), "file://" + folder + "/window.xml");
		waitLoaded(w.c, 1);
		assertEqual(w.c.data.getURI(), first);
		// Relative to the skin document, not to the page shown.
		w.c.setURI("third.html");
		waitLoaded(w.c, 2);
		assertEqual(w.c.data.getURI(), third);
		assertEqual(w.c.href, "third.html");
		w.c.setURI(second);  // absolute: unchanged
		waitLoaded(w.c, 3);
		assertEqual(w.c.data.getURI(), second);
		assertDeepEqual(w.c.log, ["loading", "loaded", "loading", "loaded", "loading", "loaded"]);
		assertEqual(w.c.canBackward(), true);
		assertEqual(w.c.canForward(), false);
		assertDeepEqual(errors, []);
	} finally {
		w.close();
	}
});

test("an unsupported scheme is reported and leaves the component without a page", function () {
	var folder = freshFolder("scheme");
	var w = open(folder, '<s:browser id="c" href="ftp://example.org/x" x="0" y="0" width="100" height="100"/>');
	try {
		assertDeepEqual(errors, ["c: The uri scheme is not supported!"]);
		assertEqual(w.c.data, null);
		assertEqual(w.c.getRange(true), 0);
		w.c.scrollTo(10, 10);  // nothing to scroll
		assertEqual(w.c.yOffset, 0);
	} finally {
		w.close();
	}
});

test("a component without href makes no Browser and its forwarding methods do nothing", function () {
	var folder = freshFolder("nohref");
	var w = open(folder, '<s:browser id="c" x="5" y="5" width="100" height="80"/>');
	try {
		var c = w.c;
		assertEqual(c.data, null);
		assertEqual(c.getRange(false), 0);
		assertEqual(c.getRange(true), 0);
		assertEqual(c.canBackward(), undefined);
		assertEqual(c.canForward(), undefined);
		c.doBackward(); c.doForward(); c.construct(); c.destruct(); c.moved(1, 1); c.sized(2, 2); c.shown(true);
		// Without a Browser setURI only stores the address for the next load.
		c.setURI("later.html");
		assertEqual(c.href, "later.html");
		assertEqual(c.data, null);
		assertDeepEqual(errors, []);
	} finally {
		w.close();
	}
});

test("the wrapper forwards every operation while it wraps something and does nothing otherwise", function () {
	var calls = [];
	var target = {};
	["getDocumentHeight", "getDocumentWidth", "setView", "showView", "scrollTo", "canNavigate", "canStop",
		"doNavigate", "doStop", "getURI", "setURI"].forEach(function (theName) {
		target[theName] = function () { calls.push(theName + "(" + Array.from(arguments).join() + ")"); return theName; };
	});
	var wrapper = Object.create(Nuvin.browserData);
	var cases = [
		["getDocumentHeight", []], ["getDocumentWidth", []], ["setView", [1, 2, 3, 4]], ["showView", [false]],
		["scrollTo", [5, 6]], ["canNavigate", [true]], ["canStop", []], ["doNavigate", [true]], ["doStop", []],
		["getURI", []], ["setURI", ["x"]]
	];
	cases.forEach(function (aCase) {
		assertEqual(wrapper[aCase[0]].apply(wrapper, aCase[1]), undefined, aCase[0] + " without data");
	});
	wrapper.construct(null, 0, 0, 1, 1, {}, function () {});
	wrapper.destruct(null);
	assertDeepEqual(calls, []);
	wrapper.data = target;
	cases.forEach(function (aCase) {
		assertEqual(wrapper[aCase[0]].apply(wrapper, aCase[1]), aCase[0], aCase[0] + " with data");
	});
	assertDeepEqual(calls, ["getDocumentHeight()", "getDocumentWidth()", "setView(1,2,3,4)", "showView(false)",
		"scrollTo(5,6)", "canNavigate(true)", "canStop()", "doNavigate(true)", "doStop()", "getURI()", "setURI(x)"]);
	wrapper.close();  // does nothing: the wrapped object is not the wrapper's to release
});

test("an x-id handler's wrapper receives the operations and hands the notifications on", function () {
	var folder = freshFolder("xid");
	var first = page(folder, "first.html"), second = page(folder, "second.html");
	var wrappers = [];
	Nuvin["x-idSchemeHandler"].register("pages", function (theURI) {
		var aWrapper = Object.create(Nuvin.browserData);
		aWrapper.uri = theURI;
		aWrapper.data = new Browser(first);
		aWrapper.calls = [];
		["setView", "showView", "scrollTo", "canNavigate", "setURI"].forEach(function (theName) {
			aWrapper[theName] = function () {
				this.calls.push(theName + "(" + Array.from(arguments).join() + ")");
				return Nuvin.browserData[theName].apply(this, arguments);
			};
		});
		wrappers.push(aWrapper);
		return aWrapper;
	});
	var w = open(folder, '<s:tracked id="c" href="x-id:pages/start" skin="thin" x="10" y="20" width="200" height="100"/>');
	try {
		var c = w.c;
		c.log = [];
		assertEqual(wrappers.length, 1);
		var wrapper = wrappers[0];
		assertEqual(c.data, wrapper);
		assertEqual(wrapper.uri, "x-id:pages/start");
		// The wrapper is the Browser's notification target; the component is the wrapper's.
		assertEqual(wrapper.data.callbackTarget, wrapper);
		assertEqual(wrapper.callbackTarget, c);
		waitLoaded(c, 1);
		assertEqual(c.currentURI, first);  // dataChanged ran with the component as `this`
		assertEqual(wrapper.data.callJSFunction("size", []), "194x96");
		c.moved(1, 1);
		c.scrollTo(0, 0);
		c.canForward();
		c.setURI(second);
		waitLoaded(c, 2);
		assertDeepEqual(wrapper.calls, ["showView(true)", "setView(14,23,194,96)", "scrollTo(0,0)", "canNavigate()",
			"setURI(" + second + ")"]);
		assertDeepEqual(c.log, ["loading", "loaded", "loading", "loaded"]);
		w.close();
		// terminateData destructed the Browser through the wrapper; the wrapper let go of its target.
		assertEqual(wrapper.callbackTarget, null);
		assertEqual(wrapper._loadedCallback, null);
		assertEqual(wrapper.data.getURI(), second);  // the Browser itself is not closed by the wrapper
		wrapper.data.close();
	} finally {
		Nuvin["x-idSchemeHandler"].unregister("pages");
		if (w.root.window) w.close();
	}
});

test("a new address resets the scroll offsets; the same address keeps them within the new range", function () {
	var folder = freshFolder("scroll");
	var big = page(folder, "big.html", "<div id='d' style='width:1000px;height:2000px'></div>");
	var other = page(folder, "other.html", "<div style='width:1000px;height:2000px'></div>");
	var w = open(folder, '<s:tracked id="c" href="big.html" x="0" y="0" width="300" height="200"/>');
	try {
		var c = w.c;
		c.log = [];
		waitLoaded(c, 1);
		assertEqual(c.getRange(true), 2000);
		c.scrollTo(50, 700);
		assertDeepEqual([c.xOffset, c.yOffset], [50, 700]);
		assertEqual(c.data.callJSFunction("eval", ["scrollX + ',' + scrollY"]), "50,700");
		// The same address: kept, then clamped once the document is shorter.
		c.dataChanged();
		assertDeepEqual([c.xOffset, c.yOffset], [50, 700]);
		c.data.callJSFunction("eval", ["document.getElementById('d').style.height = '500px'"]);
		c.dataChanged();
		assertDeepEqual([c.xOffset, c.yOffset], [50, 500 - c.getSize(true)]);
		c.setURI("other.html");
		waitLoaded(c, 2);
		assertEqual(c.currentURI, other);
		assertDeepEqual([c.xOffset, c.yOffset], [0, 0]);
	} finally {
		w.close();
	}
});

test("a component smaller than its skin's border has an empty inner area", function () {
	var folder = freshFolder("small");
	page(folder, "p.html");
	var w = open(folder, '<s:browser id="c" href="p.html" skin="thin" x="10" y="10" width="4" height="3"/>');
	try {
		assertDeepEqual([w.c.getMin(), w.c.getMin(true), w.c.getSize(), w.c.getSize(true)], [13, 12, 0, 0]);
		assertDeepEqual(errors, []);  // the view accepted its empty area
		assert(w.c.data !== null);
	} finally {
		w.close();
	}
});

test("a page that cannot be loaded reaches the component's notLoaded hook", function () {
	var folder = freshFolder("missing");
	var w = open(folder, '<s:tracked id="c" href="missing.html" x="0" y="0" width="100" height="100"/>');
	try {
		w.c.log = [];
		assert(Nuv.wait(20000, function () {
			return w.c.log.some(function (x) { return x.indexOf("notLoaded") === 0; });
		}), "no notLoaded");
		assertDeepEqual(errors, []);
	} finally {
		w.close();
	}
});
