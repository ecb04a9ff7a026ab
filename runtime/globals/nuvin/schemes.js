// Scheme handlers and error reports of the skin framework.
//
//   Nuvin.fileSchemeHandler, Nuvin.httpSchemeHandler, Nuvin.httpsSchemeHandler
//                                   accept(uri): whether the URI has their scheme
//   Nuvin["x-idSchemeHandler"]      URIs "x-id:NAME[/...]" of objects the application makes:
//                                   register(name, factory), unregister(name),
//                                   accept(uri): whether a factory is registered for NAME,
//                                   uriToInstance(uri): factory(uri). An application may put a
//                                   handler of its own in this slot.
//   Nuvin.reportError(component, message)
//                                   writes "# ERROR: <element ...>: message" to the trace and
//                                   calls Nuvin.onError(component, message) when the
//                                   application has set it
(function (Nuvin) {
	Nuvin.schemeHandler = {
		scheme: "",
		accept: function (theURI) {
			return typeof theURI === "string" && Nuvin.schemeOf(theURI) === this.scheme;
		}
	};

	function schemeHandler(theScheme) {
		var aHandler = Object.create(Nuvin.schemeHandler);
		aHandler.scheme = theScheme;
		return aHandler;
	}

	Nuvin.fileSchemeHandler = schemeHandler("file");
	Nuvin.httpSchemeHandler = schemeHandler("http");
	Nuvin.httpsSchemeHandler = schemeHandler("https");

	var kIdentifier = /^x-id:([^\/?#]+)/i;
	var xidHandler = schemeHandler("x-id");
	xidHandler.factories = Object.create(null);
	xidHandler.register = function (theName, theFactory) {
		if (typeof theFactory !== "function") throw new TypeError("x-id: the factory must be a function");
		this.factories[String(theName)] = theFactory;
	};
	xidHandler.unregister = function (theName) { delete this.factories[String(theName)]; };
	xidHandler.factoryOf = function (theURI) {
		var m = typeof theURI === "string" ? kIdentifier.exec(theURI) : null;
		return m ? this.factories[m[1]] : undefined;
	};
	xidHandler.accept = function (theURI) { return this.factoryOf(theURI) !== undefined; };
	xidHandler.uriToInstance = function (theURI) {
		var aFactory = this.factoryOf(theURI);
		if (!aFactory) throw new Error("x-id: nothing is registered for " + theURI);
		return aFactory(theURI);
	};
	Nuvin["x-idSchemeHandler"] = xidHandler;

	// "<browser id="main">", for reports.
	Nuvin.describe = function (theComponent) {
		if (theComponent === null || typeof theComponent !== "object") return String(theComponent);
		var aRegistration = theComponent["@xmlElement"];
		var aText = "<" + (aRegistration ? aRegistration.name : "component");
		if (typeof theComponent.id === "string" && theComponent.id !== "") aText += " id=\"" + theComponent.id + "\"";
		return aText + ">";
	};

	Nuvin.onError = null;
	Nuvin.reportError = function (theComponent, theMessage) {
		trace("# ERROR: " + Nuvin.describe(theComponent) + ": " + theMessage + "\n");
		if (typeof Nuvin.onError === "function") Nuvin.onError(theComponent, theMessage);
	};
})(Nuvin);
