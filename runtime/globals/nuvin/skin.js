// Skin documents: the skin grammar, skins, and the root that drives a document's components in
// a window.
//
//   Nuvin.namespaceURI        the skin grammar's namespace, "urn:nuv:skin"
//   Nuvin.grammar             the skin grammar (an XML.Grammar): elements window, skin, cutout,
//                             panel, scroller, and those that extensions add
//   Nuvin.componentAttributes the attributes every component element takes
//   Nuvin.addComponent(name, prototype[, attributes])
//                             adds a component element to the grammar with those attributes
//                             and its own
//   Nuvin.skins               the built-in skins: "plain" (no border) and "browser"
//   Nuvin.makeSkin({top, left, right, bottom}, color, fill)
//                             a skin whose nine cutouts give that border
//   Nuvin.parseColor(text)    "#rrggbb" as 0xRRGGBB
//   Nuvin.load(window, uri)   reads the document at uri (a path or a file: URI) into the
//                             window and drives its components; returns the document's root
//   Nuvin.open(uri)           a new window made as the document's window element says, loaded
//                             and shown; returns the root
//   root.window, root.uri, root.components, root.skins, root.getBaseURI(),
//   root.getComponent(id), root.bindSkin(component), root.unbindSkin(component),
//   root.setShown(component, showIt), root.redraw(), root.unload()
//
// The document's top-level components have the root as their container. A component that throws
// while it is set up (initialize, load, initializeData, shown) is reported (Nuvin.reportError),
// taken back through the steps it had completed and left out from then on; one that throws in a
// later step (draw, moved, sized) is reported. The others go on in either case.
(function (Nuvin) {
	var grammar = Nuvin.grammar = new XML.Grammar(Nuvin.namespaceURI = "urn:nuv:skin");

	Nuvin.componentAttributes = { id: "string", x: "number", y: "number", width: "number", height: "number",
		anchor: "string", skin: "string" };
	Nuvin.addComponent = function (theName, thePrototype, theAttributes) {
		grammar.add(theName, thePrototype, Object.assign({}, Nuvin.componentAttributes, theAttributes || {}));
	};

	Nuvin.windowElement = { title: "", width: 640, height: 480, resizable: true, background: 0xFFFFFF,
		components: null, skins: null };
	Nuvin.skinElement = { color: null, fill: null, cutouts: null };
	Nuvin.cutout = { x: 0, y: 0, width: 0, height: 0 };
	var kNumbers = { x: "number", y: "number", width: "number", height: "number" };
	grammar.add("window", Nuvin.windowElement, { title: "string", width: "number", height: "number",
		resizable: "boolean", background: "string" });
	grammar.add("skin", Nuvin.skinElement, { color: "string", fill: "string" });
	grammar.add("cutout", Nuvin.cutout, kNumbers);
	Nuvin.addComponent("panel", Nuvin.panel, { color: "string" });
	Nuvin.addComponent("scroller", Nuvin.scroller);

	Nuvin.parseColor = function (theText) {
		var m = /^#([0-9A-Fa-f]{6})$/.exec(String(theText));
		if (!m) throw new Error("bad colour \"" + theText + "\" (expected #rrggbb)");
		return parseInt(m[1], 16);
	};

	Nuvin.makeSkin = function (theBorder, theColor, theFill) {
		var t = theBorder.top, l = theBorder.left, r = theBorder.right, b = theBorder.bottom;
		var aSkin = Object.create(Nuvin.skinElement);
		aSkin.color = theColor === undefined ? null : theColor;
		aSkin.fill = theFill === undefined ? null : theFill;
		// The nine parts of a skin image (l + 1 + r) x (t + 1 + b), row by row.
		var xs = [[0, l], [l, 1], [l + 1, r]], ys = [[0, t], [t, 1], [t + 1, b]];
		aSkin.cutouts = [];
		ys.forEach(function (y) {
			xs.forEach(function (x) {
				var aCutout = Object.create(Nuvin.cutout);
				aCutout.x = x[0]; aCutout.y = y[0]; aCutout.width = x[1]; aCutout.height = y[1];
				aSkin.cutouts.push(aCutout);
			});
		});
		return aSkin;
	};

	Nuvin.skins = Object.create(null);
	Nuvin.skins.plain = Nuvin.makeSkin({ top: 0, left: 0, right: 0, bottom: 0 });
	Nuvin.skins.browser = Nuvin.makeSkin({ top: 1, left: 1, right: 1, bottom: 1 }, 0xA0A0A0);

	// --- Reading and checking a document ---------------------------------------------------

	function own(theObject, theName) {
		return theObject !== null && typeof theObject === "object" && Object.prototype.hasOwnProperty.call(theObject, theName);
	}

	function checkNumber(theValue, theWhat, theMinimum, theMaximum) {
		if (typeof theValue !== "number" || !isFinite(theValue) || theValue < theMinimum || theValue > theMaximum)
			throw new Error(theWhat + " must be a number from " + theMinimum + " to " + theMaximum);
	}

	function checkColors(theObject, theWhat) {
		["color", "fill", "background"].forEach(function (aName) {
			if (own(theObject, aName) && typeof theObject[aName] === "string")
				theObject[aName] = Nuvin.parseColor(theObject[aName]);
			else if (own(theObject, aName) && theObject[aName] !== null && typeof theObject[aName] !== "number")
				throw new Error(theWhat + ": " + aName + " must be a colour");
		});
	}

	var kLarge = 1e6;
	var kAnchors = { left: true, top: true, right: true, bottom: true };

	function checkSkin(theName, theSkin) {
		var aWhat = "skin \"" + theName + "\"";
		if (!Nuvin.skinElement.isPrototypeOf(theSkin)) throw new Error(aWhat + " is not a <skin>");
		var c = theSkin.cutouts;
		if (!Array.isArray(c) || c.length !== 9) throw new Error(aWhat + ": cutouts must list nine <cutout> elements");
		c.forEach(function (aCutout, i) {
			if (!Nuvin.cutout.isPrototypeOf(aCutout)) throw new Error(aWhat + ": cutout " + i + " is not a <cutout>");
			["x", "y", "width", "height"].forEach(function (aName) {
				checkNumber(aCutout[aName], aWhat + ": cutout " + i + " " + aName, 0, kLarge);
			});
		});
		checkColors(theSkin, aWhat);
	}

	function checkComponent(theComponent, theIndex) {
		if (!Nuvin.component.isPrototypeOf(theComponent))
			throw new Error("component " + theIndex + " is not a component element");
		var aWhat = Nuvin.describe(theComponent);
		checkNumber(theComponent.x, aWhat + " x", -kLarge, kLarge);
		checkNumber(theComponent.y, aWhat + " y", -kLarge, kLarge);
		checkNumber(theComponent.width, aWhat + " width", 0, kLarge);
		checkNumber(theComponent.height, aWhat + " height", 0, kLarge);
		String(theComponent.anchor).split(/\s+/).forEach(function (aWord) {
			if (aWord !== "" && !kAnchors[aWord]) throw new Error(aWhat + ": unknown anchor \"" + aWord + "\"");
		});
		checkColors(theComponent, aWhat);
	}

	function checkDocument(theDocument) {
		if (!Nuvin.windowElement.isPrototypeOf(theDocument)) throw new Error("the root element must be <window>");
		checkNumber(theDocument.width, "<window> width", 1, Nuv.Window.maxSize);
		checkNumber(theDocument.height, "<window> height", 1, Nuv.Window.maxSize);
		checkColors(theDocument, "<window>");
		var aSkins = theDocument.skins;
		if (aSkins !== null && (typeof aSkins !== "object" || Array.isArray(aSkins)))
			throw new Error("skins must be an <object> of named <skin> elements");
		if (aSkins) Object.keys(aSkins).forEach(function (aName) { checkSkin(aName, aSkins[aName]); });
		var aComponents = theDocument.components;
		if (aComponents !== null && !Array.isArray(aComponents)) throw new Error("components must be an <array>");
		(aComponents || []).forEach(checkComponent);
	}

	// The document at a path or URI, checked, with its URI.
	function readDocument(theLocation) {
		var aText = String(theLocation);
		var aURI = Nuvin.schemeOf(aText) ? aText : Nuvin.pathToURI(aText);
		var aPath = Nuvin.uriToPath(aURI);
		if (aPath === null) throw new Error("Nuvin: skin documents are read from local files, not " + aURI);
		var aBytes = FileSystem.readChunk(aPath);
		if (aBytes === undefined) throw new Error("Nuvin: cannot read the skin document " + aPath);
		try {
			var aDocument = XML.parse(aBytes.toArrayBuffer(), [grammar], XML.grammarsOnly);
			checkDocument(aDocument);
			return { element: aDocument, uri: aURI };
		} catch (e) {
			throw new Error("skin document " + aPath + ": " + (e && e.message !== undefined ? e.message : e));
		}
	}

	// --- The root ----------------------------------------------------------------------------

	// Steps of the protocol a component has completed, in order.
	var kSetup = ["initialize", "load", "initializeData", "shown"];

	var root = Nuvin.root = {
		window: null,
		uri: "",
		element: null,
		components: null,
		skins: null,
		background: 0xFFFFFF,
		width: 0,
		height: 0,

		getBaseURI: function () { return this.uri; },
		getComponent: function (theID) {
			return this.components.find(function (c) { return c.id === theID; });
		},

		bindSkin: function (theComponent) {
			var aSkin = theComponent.skin;
			if (aSkin !== null && typeof aSkin === "object") return;  // bound already
			var aName = aSkin === null || aSkin === undefined ? "plain" : String(aSkin);
			var aFound = own(this.skins, aName) ? this.skins[aName] : Nuvin.skins[aName];
			if (!aFound) {
				Nuvin.reportError(theComponent, "unknown skin \"" + aName + "\"");
				aFound = Nuvin.skins.plain;
			}
			theComponent.skinName = aName;
			theComponent.skin = aFound;
		},
		unbindSkin: function (theComponent) {
			if (theComponent.skin === null || typeof theComponent.skin !== "object") return;
			theComponent.skin = theComponent.skinName;
			delete theComponent.skinName;
		},

		// Runs one step on component i; a failure is reported and takes the component out.
		step: function (theIndex, theName, theArguments) {
			var c = this.components[theIndex];
			try {
				c[theName].apply(c, theArguments);
				return true;
			} catch (e) {
				Nuvin.reportError(c, theName + ": " + (e && e.message !== undefined ? e.message : e));
				return false;
			}
		},
		setUp: function (theIndex, theStep) {
			var c = this.components[theIndex];
			var anArguments = [[this, this], [this.queue, this.uri], [this.queue, c.data], [true]][theStep];
			if (this.stages[theIndex] !== theStep) return;
			if (this.step(theIndex, kSetup[theStep], anArguments)) this.stages[theIndex] = theStep + 1;
			else this.tearDown(theIndex);
		},
		// Takes component i back through the steps it completed; -1 marks it out.
		tearDown: function (theIndex) {
			var c = this.components[theIndex], aStage = this.stages[theIndex];
			this.stages[theIndex] = -1;
			if (aStage >= 3) this.step(theIndex, "terminateData", [c.data]);
			if (aStage >= 2) this.step(theIndex, "unload", [this.queue]);
			if (aStage >= 1) this.step(theIndex, "terminate", [this, this]);
		},
		live: function (theIndex) { return this.stages[theIndex] === kSetup.length; },

		redraw: function () {
			var anEvent = { x: 0, y: 0, width: this.width, height: this.height };
			this.window.paintRectangle(0, 0, this.width, this.height, this.background);
			for (var i = 0; i < this.components.length; i++) {
				if (this.live(i) && this.components[i].visible) this.step(i, "draw", [anEvent]);
			}
		},

		// Shows or hides a component and repaints.
		setShown: function (theComponent, showIt) {
			var i = this.components.indexOf(theComponent);
			if (i < 0 || !this.live(i)) return;
			if (this.step(i, "shown", [!!showIt])) this.redraw();
		},

		// The window's content is now width x height: every component keeps its distances to
		// the edges it is anchored to, as laid out in the document.
		resized: function (theWidth, theHeight) {
			this.width = theWidth;
			this.height = theHeight;
			var dw = theWidth - this.element.width, dh = theHeight - this.element.height;
			for (var i = 0; i < this.components.length; i++) {
				if (!this.live(i)) continue;
				var c = this.components[i], d = this.layout[i], a = {};
				String(c.anchor).split(/\s+/).forEach(function (aWord) { a[aWord] = true; });
				var x = d.x + (a.right && !a.left ? dw : 0), y = d.y + (a.bottom && !a.top ? dh : 0);
				var w = Math.max(0, d.width + (a.right && a.left ? dw : 0));
				var h = Math.max(0, d.height + (a.bottom && a.top ? dh : 0));
				if ((x !== c.x || y !== c.y) && !this.step(i, "moved", [x - c.x, y - c.y])) continue;
				if ((w !== c.width || h !== c.height) && this.live(i)) this.step(i, "sized", [w - c.width, h - c.height]);
			}
			this.redraw();
		},

		unload: function () {
			if (!this.window) return;
			for (var i = this.components.length - 1; i >= 0; i--) {
				if (this.stages[i] > 0) this.tearDown(i);
			}
			if (!this.window.closed) this.window.onSized = this.previousOnSized;
			delete this.window["@nuvinRoot"];
			this.window = null;
		}
	};

	function attach(theWindow, theDocument) {
		if (!(theWindow instanceof Nuv.Window)) throw new TypeError("Nuvin.load: not a window");
		if (theWindow.closed) throw new Error("Nuvin.load: the window is closed");
		if (theWindow["@nuvinRoot"]) theWindow["@nuvinRoot"].unload();
		var e = theDocument.element;
		var aRoot = Object.create(root);
		aRoot.window = theWindow;
		aRoot.uri = theDocument.uri;
		aRoot.element = e;
		aRoot.skins = e.skins || Object.create(null);
		aRoot.background = e.background;
		aRoot.components = (e.components || []).slice();
		aRoot.layout = aRoot.components.map(function (c) { return { x: c.x, y: c.y, width: c.width, height: c.height }; });
		aRoot.stages = aRoot.components.map(function () { return 0; });
		aRoot.queue = { root: aRoot, uri: aRoot.uri };
		aRoot.width = e.width;
		aRoot.height = e.height;
		Object.defineProperty(theWindow, "@nuvinRoot", { value: aRoot, configurable: true });
		if (own(e, "title")) theWindow.title = e.title;

		for (var aStep = 0; aStep < kSetup.length; aStep++) {
			for (var i = 0; i < aRoot.components.length; i++) aRoot.setUp(i, aStep);
		}
		aRoot.previousOnSized = theWindow.onSized;
		theWindow.onSized = function (theWidth, theHeight) {
			aRoot.resized(theWidth, theHeight);
			if (typeof aRoot.previousOnSized === "function") aRoot.previousOnSized.call(this, theWidth, theHeight);
		};
		aRoot.resized(theWindow.width, theWindow.height);
		return aRoot;
	}

	Nuvin.load = function (theWindow, theLocation) {
		return attach(theWindow, readDocument(theLocation));
	};

	Nuvin.open = function (theLocation) {
		var aDocument = readDocument(theLocation), e = aDocument.element;
		var aWindow = new Nuv.Window({ title: e.title, width: e.width, height: e.height, resizable: e.resizable,
			background: e.background });
		var aRoot = attach(aWindow, aDocument);
		aWindow.show();
		return aRoot;
	};
})(Nuvin);
