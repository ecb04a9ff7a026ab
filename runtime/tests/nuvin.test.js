// The skin framework's parts that need no window: URI merging, scheme handlers, error reports,
// the scroller's offsets, skins, and refusing bad skin documents before any window is made.

// --- URIs ------------------------------------------------------------------------------------

var kBase = "http://a/b/c/d;p?q";

test("mergeURI resolves the RFC 3986 normal examples", function () {
	var cases = [
		["g:h", "g:h"], ["g", "http://a/b/c/g"], ["./g", "http://a/b/c/g"], ["g/", "http://a/b/c/g/"],
		["/g", "http://a/g"], ["//g", "http://g"], ["?y", "http://a/b/c/d;p?y"], ["g?y", "http://a/b/c/g?y"],
		["#s", "http://a/b/c/d;p?q#s"], ["g#s", "http://a/b/c/g#s"], ["g?y#s", "http://a/b/c/g?y#s"],
		[";x", "http://a/b/c/;x"], ["g;x", "http://a/b/c/g;x"], ["g;x?y#s", "http://a/b/c/g;x?y#s"],
		["", "http://a/b/c/d;p?q"], [".", "http://a/b/c/"], ["./", "http://a/b/c/"], ["..", "http://a/b/"],
		["../", "http://a/b/"], ["../g", "http://a/b/g"], ["../..", "http://a/"], ["../../", "http://a/"],
		["../../g", "http://a/g"]
	];
	cases.forEach(function (c) { assertEqual(Nuvin.mergeURI(kBase, c[0]), c[1], JSON.stringify(c[0])); });
});

test("mergeURI resolves the RFC 3986 abnormal examples", function () {
	var cases = [
		["../../../g", "http://a/g"], ["../../../../g", "http://a/g"], ["/./g", "http://a/g"],
		["/../g", "http://a/g"], ["g.", "http://a/b/c/g."], [".g", "http://a/b/c/.g"], ["g..", "http://a/b/c/g.."],
		["..g", "http://a/b/c/..g"], ["./../g", "http://a/b/g"], ["./g/.", "http://a/b/c/g/"],
		["g/./h", "http://a/b/c/g/h"], ["g/../h", "http://a/b/c/h"], ["g;x=1/./y", "http://a/b/c/g;x=1/y"],
		["g;x=1/../y", "http://a/b/c/y"], ["g?y/./x", "http://a/b/c/g?y/./x"], ["g?y/../x", "http://a/b/c/g?y/../x"],
		["g#s/./x", "http://a/b/c/g#s/./x"], ["g#s/../x", "http://a/b/c/g#s/../x"], ["http:g", "http:g"]
	];
	cases.forEach(function (c) { assertEqual(Nuvin.mergeURI(kBase, c[0]), c[1], JSON.stringify(c[0])); });
});

test("mergeURI against bases without a path, a query or an authority", function () {
	var cases = [
		["http://a", "g", "http://a/g"],
		["http://a?q", "", "http://a?q"],
		["file:///doc/skin.xml", "page.html", "file:///doc/page.html"],
		["file:///doc/skin.xml", "../../up.html", "file:///up.html"],
		["mailto:someone", "other", "mailto:other"],
		["/doc/skin.xml", "page.html", "/doc/page.html"]
	];
	cases.forEach(function (c) { assertEqual(Nuvin.mergeURI(c[0], c[1]), c[2], c[0] + " + " + c[1]); });
});

test("file URIs and paths convert both ways", function () {
	var cases = [
		["/tmp/a b/c.xml", "file:///tmp/a%20b/c.xml"],
		["/tmp/100%/x#y?z", "file:///tmp/100%25/x%23y%3Fz"],
		["/tmp/caf\u00e9", "file:///tmp/caf%C3%A9"],
		["/tmp/./x/../y", "file:///tmp/y"]
	];
	cases.forEach(function (c) {
		assertEqual(Nuvin.pathToURI(c[0]), c[1], c[0]);
		assertEqual(Nuvin.uriToPath(c[1]), c[0].replace("/./x/..", ""), c[1]);
	});
	assertEqual(Nuvin.pathToURI("rel/x"), Nuvin.pathToURI(FileSystem.getCurrentDirectory() + "/rel/x"));
	assertEqual(Nuvin.uriToPath("file://localhost/etc/hosts"), "/etc/hosts");
	assertEqual(Nuvin.uriToPath("file://elsewhere/etc/hosts"), null, "another host's file");
	assertEqual(Nuvin.uriToPath("http://a/b"), null);
	assertEqual(Nuvin.uriToPath("file:///bad%FFescape"), null);
});

test("scheme handlers accept their own scheme in any case and nothing else", function () {
	var cases = [
		["file:///tmp/x", "file"], ["FILE:///tmp/x", "file"], ["http://example.org/", "http"],
		["HTTPS://example.org/", "https"], ["ftp://example.org/", ""], ["relative/path", ""],
		["x-id:thing", ""], ["httpx://a", ""]
	];
	cases.forEach(function (c) {
		assertEqual(Nuvin.fileSchemeHandler.accept(c[0]), c[1] === "file", c[0]);
		assertEqual(Nuvin.httpSchemeHandler.accept(c[0]), c[1] === "http", c[0]);
		assertEqual(Nuvin.httpsSchemeHandler.accept(c[0]), c[1] === "https", c[0]);
	});
	assertEqual(Nuvin.httpSchemeHandler.accept(undefined), false);
	assertEqual(Nuvin.schemeOf("Mailto:x"), "mailto");
	assertEqual(Nuvin.schemeOf("1a:b"), "");
});

test("the x-id handler makes instances of registered names only", function () {
	var xid = Nuvin["x-idSchemeHandler"];
	var made = [];
	xid.register("viewer", function (uri) { made.push(uri); return { uri: uri }; });
	try {
		assert(xid.accept("x-id:viewer/page?1"));
		assert(!xid.accept("x-id:other"));
		assert(!xid.accept("x-id:toString"), "names of Object.prototype are not registrations");
		assert(!xid.accept("http://viewer"));
		assertEqual(xid.uriToInstance("x-id:viewer/page?1").uri, "x-id:viewer/page?1");
		assertThrows(function () { xid.uriToInstance("x-id:other"); }, /nothing is registered/);
		assertThrows(function () { xid.register("bad", "not a function"); }, /function/);
	} finally {
		xid.unregister("viewer");
	}
	assert(!xid.accept("x-id:viewer"));
});

test("reportError reaches the application's hook with the component and message", function () {
	var seen = [];
	var c = Object.create(Nuvin.panel);
	c.id = "side";
	Nuvin.onError = function (component, message) { seen.push([component, message]); };
	try {
		Nuvin.reportError(c, "The uri scheme is not supported!");
	} finally {
		Nuvin.onError = null;
	}
	assertEqual(seen.length, 1);
	assertEqual(seen[0][0], c);
	assertEqual(seen[0][1], "The uri scheme is not supported!");
	assertEqual(Nuvin.describe(c), "<panel id=\"side\">");
	Nuvin.reportError(c, "no hook: only the trace");
});

// --- Scroller ----------------------------------------------------------------------------------

function scroller(width, height, rangeWidth, rangeHeight) {
	var s = Object.create(Nuvin.scroller);
	s.width = width; s.height = height;
	s.getRange = function (axis) { return axis ? rangeHeight : rangeWidth; };
	return s;
}

test("constraint keeps offsets within the range minus the size", function () {
	var s = scroller(100, 50, 300, 40);
	var cases = [
		[false, 0, 0], [false, 150, 150], [false, 200, 200], [false, 201, 200], [false, 1e9, 200],
		[false, -5, 0], [false, NaN, 0], [false, "20", 20], [false, undefined, 0],
		[true, 10, 0], [true, -10, 0]   // content smaller than the view: no scrolling
	];
	cases.forEach(function (c) { assertEqual(s.constraint(c[0], c[1]), c[2], JSON.stringify(c)); });
});

test("scrollTo clamps, adjust re-clamps when the range shrinks, sized adjusts", function () {
	var range = 500;
	var s = scroller(100, 100, 0, 0);
	s.getRange = function (axis) { return range; };
	s.scrollTo(450, -3);
	assertEqual(s.xOffset, 400);
	assertEqual(s.yOffset, 0);
	s.scrollTo(120, 300);
	range = 200;
	s.adjust();
	assertDeepEqual([s.xOffset, s.yOffset], [100, 100]);
	s.sized(50, 0);  // wider view: less to scroll
	assertEqual(s.width, 150);
	assertDeepEqual([s.xOffset, s.yOffset], [50, 100]);
	var plain = Object.create(Nuvin.scroller);
	plain.width = 10;
	plain.scrollTo(5, 5);
	assertDeepEqual([plain.xOffset, plain.yOffset], [0, 0], "content the size of the view");
});

// --- Skins and colours -------------------------------------------------------------------------

test("makeSkin lays out nine cutouts whose edges give the border", function () {
	var skin = Nuvin.makeSkin({ top: 2, left: 3, right: 4, bottom: 5 }, 0x112233);
	assertEqual(skin.cutouts.length, 9);
	assertDeepEqual([skin.cutouts[1].height, skin.cutouts[3].width, skin.cutouts[5].width, skin.cutouts[7].height], [2, 3, 4, 5]);
	assertDeepEqual([skin.cutouts[8].x, skin.cutouts[8].y], [4, 3]);
	var c = Object.create(Nuvin.component);
	c.x = 10; c.y = 20; c.width = 200; c.height = 100; c.skin = skin;
	assertDeepEqual(c.getInside(), { x: 13, y: 22, width: 193, height: 93 });
	c.width = 5;
	assertEqual(c.getInside().width, 0, "never negative");
});

test("parseColor reads #rrggbb only", function () {
	assertEqual(Nuvin.parseColor("#2a4D7a"), 0x2A4D7A);
	["2a4d7a", "#2a4d7", "#2a4d7a0", "#gggggg", "", "red"].forEach(function (text) {
		assertThrows(function () { Nuvin.parseColor(text); }, /bad colour/, text);
	});
});

// --- Bad skin documents --------------------------------------------------------------------------

function skinDocument(body, windowAttributes) {
	return "<s:window xmlns:s=\"urn:nuv:skin\" " + (windowAttributes || "") + ">" + body + "</s:window>";
}
var kNineCutouts = "<array name=\"cutouts\">" + new Array(10).join("<s:cutout width=\"1\" height=\"1\"/>") + "</array>";

test("bad skin documents are refused with the reason, before a window is made", function () {
	var cases = [
		["<s:window xmlns:s=\"urn:nuv:skin\">", /skin document .*: XML parse error at line 1/],
		[skinDocument("<array name=\"components\"><s:button/></array>"), /unknown element <\{urn:nuv:skin\}button>/],
		[skinDocument("<array name=\"components\"><s:panel wdith=\"3\"/></array>"), /unknown attribute wdith of <\{urn:nuv:skin\}panel>/],
		[skinDocument("<array name=\"components\"><s:panel x=\"left\"/></array>"), /attribute x: bad number "left"/],
		[skinDocument("<array name=\"components\"><s:panel width=\"-4\"/></array>"), /<panel> width must be a number from 0/],
		[skinDocument("<array name=\"components\"><s:panel color=\"blue\"/></array>"), /bad colour "blue"/],
		[skinDocument("<array name=\"components\"><s:panel anchor=\"left middle\"/></array>"), /unknown anchor "middle"/],
		[skinDocument("<array name=\"components\"><s:cutout/></array>"), /component 0 is not a component element/],
		[skinDocument("<array name=\"components\"><object/></array>"), /component 0 is not a component element/],
		[skinDocument("<s:panel name=\"components\"/>"), /components must be an <array>/],
		[skinDocument("", "width=\"-5\""), /<window> width must be a number from 1 to 8192/],
		[skinDocument("", "height=\"100000\""), /<window> height must be a number from 1 to 8192/],
		[skinDocument("", "resizable=\"yes\""), /attribute resizable: bad boolean "yes"/],
		[skinDocument("<object name=\"skins\"><s:skin name=\"frame\"><array name=\"cutouts\"><s:cutout/></array></s:skin></object>"),
			/skin "frame": cutouts must list nine <cutout> elements/],
		[skinDocument("<object name=\"skins\"><s:skin name=\"frame\" fill=\"#12\">" + kNineCutouts + "</s:skin></object>"),
			/bad colour "#12"/],
		["<s:panel xmlns:s=\"urn:nuv:skin\"/>", /the root element must be <window>/],
		["<array/>", /the root element must be <window>/]
	];
	cases.forEach(function (c, i) {
		var path = scratchPath("bad.xml");
		FileSystem.writeChunk(path, new Chunk(c[0]));
		assertThrows(function () { Nuvin.open(path); }, c[1], "case " + i);
	});
	assertThrows(function () { Nuvin.open(scratchPath("missing.xml")); }, /cannot read the skin document/);
	assertThrows(function () { Nuvin.open("http://example.org/skin.xml"); }, /read from local files/);
});
