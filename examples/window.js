// Opens a window from a skin document (examples/window.skin.xml), with a component of this
// script's own among the framework's panels, and writes what the window shows to a PNG file.
//
//   build/bin/nuv-run examples/window.js [SNAPSHOT.png] [--stay]
//
// run from the source folder (or with NUV_SOURCE_DIR naming it), where examples/window.skin.xml is.
// Without a path the snapshot goes to window-example.png in the current folder. With --stay the
// window stays open until it is closed (this needs a display a person can see).

// A component: horizontal stripes of the colours listed in its `colors` attribute.
var stripes = Object.create(Nuvin.component);
stripes.colors = "";
stripes.initialize = function (theRoot, theContainer) {
	Nuvin.component.initialize.call(this, theRoot, theContainer);
	this.palette = this.colors.split(/\s+/).filter(Boolean).map(Nuvin.parseColor);
};
stripes.draw = function (theEvent) {
	var aWindow = this.root.window, n = this.palette.length;
	for (var i = 0; i < n; i++) {
		var top = this.y + Math.floor(i * this.height / n), bottom = this.y + Math.floor((i + 1) * this.height / n);
		aWindow.paintRectangle(this.x, top, this.width, bottom - top, this.palette[i]);
	}
};
Nuvin.addComponent("stripes", stripes, { colors: "string" });

var aSnapshot = Nuv.argv.filter(function (a) { return a.charAt(0) !== "-"; })[0] || "window-example.png";
var aSkin = (Nuv.getenv("NUV_SOURCE_DIR") || ".") + "/examples/window.skin.xml";

var aRoot = Nuvin.open(aSkin), aWindow = aRoot.window;
aWindow.snapshot(aSnapshot);
Nuv.print("wrote ", aSnapshot, " (", aWindow.width, " x ", aWindow.height, ")\n");

if (Nuv.argv.indexOf("--stay") >= 0) {
	Nuv.wait(86400000, function () { return aWindow.closed; });
} else {
	aRoot.unload();
	aWindow.close();
}
