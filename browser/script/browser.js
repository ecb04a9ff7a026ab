// The browser's script objects: `browser`, the prototype of every Browser, with the properties
// its host functions read, and the constructor `Browser`. Host functions come from the global
// "@" filled by the extension's build callback, each under the path the host table names.
var browser = this["@"]["browser"];
var Browser = (function (host) {
	browser.close = host["browser.close"];
	browser._construct = host["browser._construct"];
	browser._destruct = host["browser._destruct"];
	browser.getDocumentHeight = host["browser.getDocumentHeight"];
	browser.getDocumentWidth = host["browser.getDocumentWidth"];
	browser.setView = host["browser.setView"];
	browser.showView = host["browser.showView"];
	browser.scrollTo = host["browser.scrollTo"];
	browser.canNavigate = host["browser.canNavigate"];
	browser.canStop = host["browser.canStop"];
	browser.doNavigate = host["browser.doNavigate"];
	browser.doStop = host["browser.doStop"];
	browser.getURI = host["browser.getURI"];
	browser.setURI = host["browser.setURI"];
	browser.addJSFunction = host["browser.addJSFunction"];
	browser.removeJSObject = host["browser.removeJSObject"];
	browser.callJSFunction = host["browser.callJSFunction"];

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

	var aBrowser = host["Browser"];
	aBrowser.prototype = browser;
	return aBrowser;
})(this["@"]);
delete this["@"];
