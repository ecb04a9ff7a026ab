// Test application: its shown window alone keeps the application running. A timer asks for a
// new size and lets go; the window's onSized (which can only come while the loop still runs)
// prints "sized" and closes the window, after which nothing is pending and the loop ends.
(function (app) {
	var w = new Nuv.Window({ title: "loop", width: 100, height: 80 });
	w.onSized = function (width, height) {
		trace("sized " + width + "x" + height + "\n");
		w.close();
	};
	w.show();
	app.setTimeout(function () {
		trace("timer\n");
		w.setSize(150, 90);
	}, 50);
})(Nuv.application);
