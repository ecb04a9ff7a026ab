// The browser's script objects: `browser`, the prototype of every Browser, with the properties
// its host functions read, and the constructor `Browser`. Host functions come from the global
// "@" filled by the extension's build callback, in the host table's order.
var browser = this["@"][0];
var Browser = (function (host) {
	browser.close = host[1];
	browser._construct = host[2];
	browser._destruct = host[3];
	browser.getDocumentHeight = host[4];
	browser.getDocumentWidth = host[5];
	browser.setView = host[6];
	browser.showView = host[7];
	browser.scrollTo = host[8];
	browser.canNavigate = host[9];
	browser.canStop = host[10];
	browser.doNavigate = host[11];
	browser.doStop = host[12];
	browser.getURI = host[13];
	browser.setURI = host[14];
	browser.addJSFunction = host[15];
	browser.removeJSObject = host[16];
	browser.callJSFunction = host[17];

	// Notifications go to these functions, called with callbackTarget as `this`.
	browser.callbackTarget = null;
	browser.loadingCallback = null;
	browser.loadedCallback = null;
	browser.notLoadedCallback = null;
	browser.sizedCallback = null;
	// The folder of the engine's cookie storage, read by _construct; empty: the engine's default.
	browser.cookiePath = "";

	// Places the view in theWindow (a runtime window) at the rectangle; the notifications that
	// are given go to theTarget.
	browser.construct = function (theWindow, theX, theY, theWidth, theHeight, theTarget,
			theLoadingCallback, theLoadedCallback, theNotLoadedCallback, theSizedCallback) {
		if (theTarget) {
			this.callbackTarget = theTarget;
			if (theLoadingCallback) this.loadingCallback = theLoadingCallback;
			if (theLoadedCallback) this.loadedCallback = theLoadedCallback;
			if (theNotLoadedCallback) this.notLoadedCallback = theNotLoadedCallback;
			if (theSizedCallback) this.sizedCallback = theSizedCallback;
		}
		this._construct(theWindow, theX, theY, theWidth, theHeight);
	};
	browser.destruct = function (theWindow) {
		this._destruct(theWindow);
		delete this.sizedCallback;
		delete this.notLoadedCallback;
		delete this.loadedCallback;
		delete this.loadingCallback;
		delete this.callbackTarget;
	};

	var aBrowser = host[18];
	aBrowser.prototype = browser;
	return aBrowser;
})(this["@"]);
delete this["@"];
