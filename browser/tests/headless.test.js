// Without a display the browser extension leaves its web engine part, and with it the web
// engine, unloaded until a script calls on a Browser; then the Browser works as usual. Run with
// DISPLAY and WAYLAND_DISPLAY unset, in this order.

function mapped(thePattern) {
	return thePattern.test(FileSystem.readChunk("/proc/self/maps").toString());
}

test("a start without a Browser loads neither the web engine part nor the web engine", function () {
	assert(!mapped(/libnuvbrowserengine\.so/), "the web engine part is loaded");
	assert(!mapped(/libwebkit2gtk/), "the web engine is loaded");
	assert(typeof Browser == "function", "Browser is there all the same");
});

test("the first Browser loads them and works", function () {
	var b = new Browser("about:blank");
	assert(mapped(/libnuvbrowserengine\.so/), "the web engine part is not loaded");
	assertEqual(b.getURI(), "about:blank");
	b.setURI("file:///nowhere.html");
	assertEqual(b.getURI(), "file:///nowhere.html");
	assertEqual(b.callJSFunction("f", []), null, "no view, no page");
	b.close();
	assertThrows(function () { b.getURI(); }, /closed/);
});
