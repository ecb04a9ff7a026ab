// Nuvin: the runtime's skin framework. This file opens it and gives it its URI functions.
//
//   Nuvin.mergeURI(base, reference)  the reference resolved against the base as RFC 3986
//                                    section 5.2 does (strict: a reference with a scheme is
//                                    taken as it is)
//   Nuvin.schemeOf(uri)              the scheme in lower case, or "" when there is none
//   Nuvin.pathToURI(path)            "file://" + the absolute path without "." and ".."
//                                    segments, percent-encoded
//   Nuvin.uriToPath(uri)             the path of a local "file:" URI, or null
Object.defineProperty(this, "Nuvin", { value: {}, writable: true, configurable: true });

(function (Nuvin) {
	// RFC 3986 appendix B. Groups: 2 scheme, 4 authority, 5 path, 7 query, 9 fragment; an
	// absent group is undefined, which the algorithm tells apart from an empty one.
	var kParts = /^(([^:\/?#]+):)?(\/\/([^\/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?$/;
	var kScheme = /^[A-Za-z][A-Za-z0-9+.\-]*$/;

	function parse(uri) {
		var m = kParts.exec(String(uri));
		var scheme = m[2];
		if (scheme !== undefined && !kScheme.test(scheme)) {
			// "a:b" where "a" is no scheme ("1a:b"): the whole text is a path.
			m = kParts.exec("./" + String(uri));
			m[5] = m[5].substring(2);
			scheme = undefined;
		}
		return { scheme: scheme, authority: m[4], path: m[5], query: m[7], fragment: m[9] };
	}

	// RFC 3986 section 5.2.4.
	function removeDotSegments(path) {
		var input = path, output = [];
		while (input.length > 0) {
			if (input.startsWith("../")) input = input.substring(3);
			else if (input.startsWith("./")) input = input.substring(2);
			else if (input.startsWith("/./")) input = input.substring(2);
			else if (input === "/.") input = "/";
			else if (input.startsWith("/../")) { input = input.substring(3); output.pop(); }
			else if (input === "/..") { input = "/"; output.pop(); }
			else if (input === "." || input === "..") input = "";
			else {
				var end = input.indexOf("/", input.charAt(0) === "/" ? 1 : 0);
				if (end < 0) end = input.length;
				output.push(input.substring(0, end));
				input = input.substring(end);
			}
		}
		return output.join("");
	}

	// RFC 3986 section 5.2.3.
	function mergePaths(base, path) {
		if (base.authority !== undefined && base.path === "") return "/" + path;
		var slash = base.path.lastIndexOf("/");
		return slash < 0 ? path : base.path.substring(0, slash + 1) + path;
	}

	// RFC 3986 section 5.3.
	function recompose(parts) {
		var text = "";
		if (parts.scheme !== undefined) text += parts.scheme + ":";
		if (parts.authority !== undefined) text += "//" + parts.authority;
		text += parts.path;
		if (parts.query !== undefined) text += "?" + parts.query;
		if (parts.fragment !== undefined) text += "#" + parts.fragment;
		return text;
	}

	Nuvin.mergeURI = function (theBase, theReference) {
		var r = parse(theReference), base = parse(theBase), t = {};
		if (r.scheme !== undefined) {
			t.scheme = r.scheme; t.authority = r.authority; t.path = removeDotSegments(r.path); t.query = r.query;
		} else {
			if (r.authority !== undefined) {
				t.authority = r.authority; t.path = removeDotSegments(r.path); t.query = r.query;
			} else {
				if (r.path === "") {
					t.path = base.path;
					t.query = r.query !== undefined ? r.query : base.query;
				} else {
					t.path = r.path.charAt(0) === "/" ? removeDotSegments(r.path) : removeDotSegments(mergePaths(base, r.path));
					t.query = r.query;
				}
				t.authority = base.authority;
			}
			t.scheme = base.scheme;
		}
		t.fragment = r.fragment;
		return recompose(t);
	};

	Nuvin.schemeOf = function (theURI) {
		var scheme = parse(theURI).scheme;
		return scheme === undefined ? "" : scheme.toLowerCase();
	};

	// Characters a path keeps as they are in a URI: unreserved, sub-delims, ":", "@" and "/".
	var kPathCharacter = /[A-Za-z0-9\-._~!$&'()*+,;=:@\/]/;

	Nuvin.pathToURI = function (thePath) {
		var aPath = String(thePath);
		if (aPath.charAt(0) !== "/") aPath = FileSystem.getCurrentDirectory() + "/" + aPath;
		var bytes = new Uint8Array(new Chunk(aPath).toArrayBuffer()), text = "";
		for (var i = 0; i < bytes.length; i++) {
			var c = String.fromCharCode(bytes[i]);
			text += bytes[i] < 0x80 && kPathCharacter.test(c) ? c : "%" + (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16).toUpperCase();
		}
		return "file://" + removeDotSegments(text);
	};

	Nuvin.uriToPath = function (theURI) {
		var parts = parse(theURI);
		if (Nuvin.schemeOf(theURI) !== "file") return null;
		if (parts.authority !== undefined && parts.authority !== "" && parts.authority.toLowerCase() !== "localhost") return null;
		try {
			return decodeURIComponent(parts.path);
		} catch (e) {
			return null;  // a percent sign that starts no UTF-8 character
		}
	};
})(Nuvin);
