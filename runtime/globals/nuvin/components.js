// Components of the skin framework: the prototypes that skin elements make.
//
// The component protocol. The framework (skin.js) calls, on every component of a document and in
// this order: initialize(root, container); load(queue, uri) with the document's URI;
// initializeData(queue, data) with what `load` left in `data`; shown(true); draw(event); then, as
// the window changes, any number of shown(showIt), moved(dx, dy), sized(dx, dy), scrollTo(x, y)
// and draw(event); at the end terminateData(data), unload(queue), terminate(root, container).
// moved and sized change the component's rectangle by the deltas given. draw(event) paints the
// component into root.window; event is the window's area being repainted {x, y, width, height}.
// queue is the document's loading queue {root, uri}, one for all its components.
//
//   Nuvin.component   the base: x, y, width, height, anchor, skin, id, visible, root,
//                     container; getMin(axis), getSize(axis) (axis true: vertical);
//                     getBorder(), getInside() (the rectangle inside the skin's border), drawSkin()
//   Nuvin.scroller    a component whose content (getRange) may exceed its size: xOffset,
//                     yOffset, constraint(axis, offset), adjust(), scrollTo(xOffset, yOffset).
//                     It draws no scroll bars: the content itself shows its position.
//   Nuvin.panel       a rectangle of one colour (`color`, 0xRRGGBB) inside its skin's border
(function (Nuvin) {
	var component = Nuvin.component = {
		id: "",
		x: 0, y: 0, width: 0, height: 0,
		// Which edges of the window the component keeps its distance to: words "left", "top",
		// "right", "bottom". Anchored left and right, it grows with the window; right only, it
		// moves with the window's right edge.
		anchor: "left top",
		skin: "plain",
		visible: false,
		root: null,
		container: null,

		initialize: function (theRoot, theContainer) {
			this.root = theRoot;
			this.container = theContainer;
			theRoot.bindSkin(this);
		},
		load: function (theQueue, theURI) {},
		initializeData: function (theQueue, theData) {},
		shown: function (showIt) { this.visible = !!showIt; },
		moved: function (dx, dy) { this.x += dx; this.y += dy; },
		sized: function (dx, dy) { this.width += dx; this.height += dy; },
		scrollTo: function (xOffset, yOffset) {},
		draw: function (theEvent) { this.drawSkin(); },
		terminateData: function (theData) {},
		unload: function (theQueue) {},
		terminate: function (theRoot, theContainer) {
			theRoot.unbindSkin(this);
			this.root = null;
			this.container = null;
		},

		getMin: function (theAxis) { return theAxis ? this.y : this.x; },
		getSize: function (theAxis) { return theAxis ? this.height : this.width; },

		// The border the skin's cutouts give: 1 the top edge, 3 the left, 5 the right, 7 the bottom.
		getBorder: function () {
			var aSkin = this.skin;
			if (aSkin === null || typeof aSkin !== "object") return { top: 0, left: 0, right: 0, bottom: 0 };
			var c = aSkin.cutouts;
			return { top: c[1].height, left: c[3].width, right: c[5].width, bottom: c[7].height };
		},
		// The rectangle inside the border.
		getInside: function () {
			var b = this.getBorder();
			return { x: this.x + b.left, y: this.y + b.top, width: Math.max(0, this.width - b.left - b.right),
				height: Math.max(0, this.height - b.top - b.bottom) };
		},
		// Paints the skin: its border colour over the component, then its fill inside the border.
		drawSkin: function () {
			var aSkin = this.skin, aWindow = this.root && this.root.window;
			if (!aWindow || aSkin === null || typeof aSkin !== "object") return;
			if (typeof aSkin.color === "number") aWindow.paintRectangle(this.x, this.y, this.width, this.height, aSkin.color);
			if (typeof aSkin.fill === "number") {
				var i = this.getInside();
				aWindow.paintRectangle(i.x, i.y, i.width, i.height, aSkin.fill);
			}
		}
	};

	var scroller = Nuvin.scroller = Object.create(component);
	scroller.xOffset = 0;
	scroller.yOffset = 0;
	// The size of the content; a scroller whose content is its own size does not scroll.
	scroller.getRange = function (theAxis) { return this.getSize(theAxis); };
	// `offset` kept within 0 and getRange(axis) - getSize(axis).
	scroller.constraint = function (theAxis, theOffset) {
		var aMaximum = Math.max(0, Number(this.getRange(theAxis)) - Number(this.getSize(theAxis))) || 0;
		var anOffset = Number(theOffset);
		if (!(anOffset > 0)) return 0;  // also NaN
		return Math.min(anOffset, aMaximum);
	};
	scroller.adjust = function () {
		this.xOffset = this.constraint(false, this.xOffset);
		this.yOffset = this.constraint(true, this.yOffset);
	};
	scroller.scrollTo = function (xOffset, yOffset) {
		this.xOffset = this.constraint(false, xOffset);
		this.yOffset = this.constraint(true, yOffset);
	};
	scroller.sized = function (dx, dy) {
		component.sized.call(this, dx, dy);
		this.adjust();
	};

	var panel = Nuvin.panel = Object.create(component);
	panel.color = 0xFFFFFF;
	panel.draw = function (theEvent) {
		this.drawSkin();
		var i = this.getInside();
		this.root.window.paintRectangle(i.x, i.y, i.width, i.height, this.color);
	};
})(Nuvin);
