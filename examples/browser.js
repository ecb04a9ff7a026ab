// The browser extension from script: a window with a Browser in it, a page that calls a function
// of the application, and the application calling a function of the page.
//
//   xvfb-run -a build/bin/nuv-run examples/browser.js
var win = new Nuv.Window({title: "Browser example", width: 480, height: 320});
win.show();

// A page of our own: it asks the application for a greeting when it loads.
var folder = "/tmp/nuv-browser-example";
FileSystem.makeDirectory(folder);
var page = folder + "/page.html";
FileSystem.writeChunk(page, new Chunk(
	"<!DOCTYPE html><title>Example</title>" +
	"<p id='greeting'>…</p>" +
	"<script>" +
	"document.getElementById('greeting').textContent = app.greet('page', 3);" +
	"function shout(text) { return text.toUpperCase() + '!'; }" +
	"</script>"));

var browser = new Browser(page);
var calls = [];
// Published before the page loads: pages find it as app.greet on their window object.
browser.addJSFunction("app.greet", function (theName, theTimes) {
	calls.push(theName + " x" + theTimes);
	return "hello, " + theName + ", " + theTimes * 2;
});

var loaded = false;
browser.construct(win, 0, 0, 480, 320, {
	loaded: function () { loaded = true; },
	failed: function (theError) { Nuv.print("not loaded: " + theError.code + " " + theError.message + "\n"); }
}, null, function () { this.loaded(); }, function (theError) { this.failed(theError); }, null);

if (!Nuv.wait(20000, function () { return loaded; })) throw new Error("the page did not load");
Nuv.print("page address: " + browser.getURI() + "\n");
Nuv.print("the page called: " + calls.join(", ") + "\n");
Nuv.print("the page shows: " + browser.callJSFunction("document.getElementById('greeting').textContent.toString", []) + "\n");
Nuv.print("the page answers: " + browser.callJSFunction("shout", ["it works"]) + "\n");

browser.destruct(win);
browser.close();
win.close();
