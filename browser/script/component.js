// The skin element `browser`: a web view inside a scrolling area of a runtime window, kept in
// step with the component's position, size, visibility and scroll offsets.
//
//   Nuvin.browserData   a forwarding wrapper with the operations of a Browser: what an
//                       "x-id:" scheme handler may return for a page of the application's own
//   Nuvin.browser       the component (a Nuvin.scroller); `href` names the page, relative to the
//                       skin document; the view covers the component minus the skin's border
//
// The framework drives the component: initialize, load (makes `data`), initializeData (makes the
// view), then shown/moved/sized/scrollTo/draw while the window lives, and terminateData (removes
// the view), unload (releases `data`), terminate. Every method that uses `data` does nothing while
// there is none (`getRange` answers 0).
(function (Nuvin) {
	var browserData = Nuvin.browserData = {
		callbackTarget: null,
		data: null,
		_loadingCallback: null,
		_loadedCallback: null,
		_notLoadedCallback: null,
		_sizedCallback: null,

		close: function () {},
		// The wrapped object gets this wrapper as its notification target; the wrapper hands each
		// notification on to the target given here.
		construct: function (theWindow, theX, theY, theWidth, theHeight, theTarget,
				theLoadingCallback, theLoadedCallback, theNotLoadedCallback, theSizedCallback) {
			if (!this.data) return;
			this.callbackTarget = theTarget;
			this._loadingCallback = theLoadingCallback;
			this._loadedCallback = theLoadedCallback;
			this._notLoadedCallback = theNotLoadedCallback;
			this._sizedCallback = theSizedCallback;
			this.data.construct(theWindow, theX, theY, theWidth, theHeight, this, this.loadingCallback,
				this.loadedCallback, this.notLoadedCallback, this.sizedCallback);
		},
		destruct: function (theWindow) {
			if (!this.data) return;
			this.data.destruct(theWindow);
			this._sizedCallback = null;
			this._notLoadedCallback = null;
			this._loadedCallback = null;
			this._loadingCallback = null;
			this.callbackTarget = null;
		},
		loadingCallback: function () {
			if (this._loadingCallback) this._loadingCallback.call(this.callbackTarget);
		},
		loadedCallback: function () {
			if (this._loadedCallback) this._loadedCallback.call(this.callbackTarget);
		},
		notLoadedCallback: function (theError) {
			if (this._notLoadedCallback) this._notLoadedCallback.call(this.callbackTarget, theError);
		},
		sizedCallback: function () {
			if (this._sizedCallback) this._sizedCallback.call(this.callbackTarget);
		}
	};
	["getDocumentHeight", "getDocumentWidth", "setView", "showView", "scrollTo", "canNavigate", "canStop",
		"doNavigate", "doStop", "getURI", "setURI"].forEach(function (theName) {
		browserData[theName] = function () {
			if (this.data) return this.data[theName].apply(this.data, arguments);
		};
	});

	var scroller = Nuvin.scroller;
	var component = Nuvin.browser = Object.create(scroller);
	component.skin = "browser";
	component.borderHeight = 0;
	component.borderWidth = 0;
	component.currentURI = "";
	component.data = null;

	var kAbsolute = /^\w+:\/\//;

	component.load = function (theQueue, theURI) {
		if (!this.href) return;
		var aURI = Nuvin.mergeURI(theURI, this.href);
		if (Nuvin.fileSchemeHandler.accept(aURI) || Nuvin.httpSchemeHandler.accept(aURI) ||
				Nuvin.httpsSchemeHandler.accept(aURI)) {
			this.data = new Browser(aURI);
		} else if (Nuvin["x-idSchemeHandler"].accept(aURI)) {
			this.data = Nuvin["x-idSchemeHandler"].uriToInstance(aURI);
		} else {
			Nuvin.reportError(this, "The uri scheme is not supported!");
		}
	};
	component.unload = function (theQueue) {
		if (!this.data) return;
		this.data.close();
		delete this.data;
	};
	component.initialize = function (theRoot, theContainer) {
		theRoot.bindSkin(this);
		this.borderHeight = this.skin.cutouts[1].height;
		this.borderWidth = this.skin.cutouts[3].width;
		scroller.initialize.call(this, theRoot, theContainer);
	};
	component.initializeData = function (theQueue, theData) { this.construct(); };
	component.terminate = function (theRoot, theContainer) {
		scroller.terminate.call(this, theRoot, theContainer);
		theRoot.unbindSkin(this);
	};
	component.terminateData = function (theData) { this.destruct(); };
	// The page is drawn by the view; the component only gives it a white ground.
	component.draw = function (theEvent) {
		this.root.window.paintRectangle(this.x, this.y, this.width, this.height, Color.white);
	};
	component.shown = function (showIt) {
		scroller.shown.call(this, showIt);
		if (this.data) this.data.showView(showIt);
	};
	component.placeView = function () {
		if (this.data) this.data.setView(this.getMin(), this.getMin(true), this.getSize(), this.getSize(true));
	};
	component.moved = function (dx, dy) {
		scroller.moved.call(this, dx, dy);
		this.placeView();
	};
	component.sized = function (dx, dy) {
		scroller.sized.call(this, dx, dy);
		this.placeView();
	};

	// The inner area, inside the border on each side (axis true: vertical). A component smaller
	// than its border has an empty inner area, never a negative one: the view and its exclusion
	// area refuse negative sizes.
	component.getMin = function (theAxis) {
		return theAxis ? this.y + this.borderHeight : this.x + this.borderWidth;
	};
	component.getSize = function (theAxis) {
		return Math.max(0, theAxis ? this.height - 2 * this.borderHeight : this.width - 2 * this.borderWidth);
	};
	// The document's size in the page.
	component.getRange = function (theAxis) {
		if (!this.data) return 0;
		return theAxis ? this.data.getDocumentHeight() : this.data.getDocumentWidth();
	};
	component.scrollTo = function (xOffset, yOffset) {
		scroller.scrollTo.call(this, xOffset, yOffset);
		if (this.data) this.data.scrollTo(xOffset, yOffset);
	};

	// `href` relative to the skin document, or absolute ("scheme://...").
	component.setURI = function (theHref) {
		this.href = theHref;
		if (!this.data) return;
		var aHref = theHref;
		if (!kAbsolute.test(aHref)) aHref = Nuvin.mergeURI(this.container.getBaseURI(), aHref);
		this.data.setURI(aHref);
	};
	component.canBackward = function () {
		if (this.data) return this.data.canNavigate(true);
	};
	component.canForward = function () {
		if (this.data) return this.data.canNavigate();
	};
	component.doBackward = function () {
		if (this.data) this.data.doNavigate(true);
	};
	component.doForward = function () {
		if (this.data) this.data.doNavigate();
	};
	component.construct = function () {
		if (!this.data) return;
		this.data.construct(this.root.window, this.getMin(), this.getMin(true), this.getSize(), this.getSize(true),
			this, this.loading, this.loaded, this.notLoaded, this.dataChanged);
	};
	component.destruct = function () {
		if (this.data) this.data.destruct(this.root.window);
	};

	// The Browser's "sized" notification: after every start, commit and end of a load, and when
	// a title or icon arrives. A new address starts at the page's top left corner; the same one
	// keeps its offsets within the document's new size.
	component.dataChanged = function () {
		var aURI = this.data.getURI();
		if (aURI !== this.currentURI) {
			this.xOffset = 0;
			this.yOffset = 0;
			this.currentURI = aURI;
		}
		var aWidth = this.getSize(false), aHeight = this.getSize(true);
		this.xOffset = this.constraint(false, this.xOffset);
		this.yOffset = this.constraint(true, this.yOffset);
		this.adjust();
		if ((aWidth !== this.getSize(false) || aHeight !== this.getSize(true)) && this.data) this.placeView();
	};
	// Hooks of the other three notifications, for skins and applications to replace.
	component.loading = function () {};
	component.loaded = function () {};
	component.notLoaded = function (theError) {};

	Nuvin.addComponent("browser", component, { href: "string" });
})(Nuvin);
