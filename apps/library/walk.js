// The files under the paths a user names, as they are on disk.
//
// A path named is taken whatever it is (a symbolic link named is followed). Inside folders,
// symbolic links to files are taken, symbolic links to folders are not followed unless the
// option follow is set; then every folder is entered once, told by its device and inode, so a
// link to an enclosing folder ends there. A file reached twice (by two links, or a hard link) is
// handed over once, under the first path met. Hidden names (beginning with '.') below a path
// named are skipped unless the option hidden is set; names matching an exclude glob are skipped.
var Walk = (function () {
	// The working directory, or "/" when it is gone (removed while the program runs).
	function workingDirectory() {
		try {
			return FileSystem.getCurrentDirectory();
		}
		catch (e) {
			return "/";
		}
	}

	// thePath made absolute against the working directory, without ".", ".." or repeated slashes.
	function absolute(thePath) {
		if (thePath.charAt(0) != "/")
			thePath = workingDirectory() + "/" + thePath;
		var aParts = [];
		thePath.split("/").forEach(function (aPart) {
			if (aPart == "..")
				aParts.pop();
			else if (aPart && aPart != ".")
				aParts.push(aPart);
		});
		return "/" + aParts.join("/");
	}

	// A glob as a regular expression: * and ? within a name, ** across folders, [...] classes.
	function globExpression(theGlob) {
		var aSource = "";
		for (var i = 0; i < theGlob.length; i++) {
			var c = theGlob.charAt(i);
			if (c == "*" && theGlob.charAt(i + 1) == "*") {
				aSource += ".*";
				i++;
			}
			else if (c == "*")
				aSource += "[^/]*";
			else if (c == "?")
				aSource += "[^/]";
			else if (c == "[") {
				var anEnd = theGlob.indexOf("]", i + 2);
				if (anEnd < 0)
					aSource += "\\[";
				else {
					var aClass = theGlob.substring(i + 1, anEnd).replace(/^!/, "^").replace(/\\/g, "\\\\");
					aSource += "[" + aClass + "]";
					i = anEnd;
				}
			}
			else
				aSource += c.replace(/[.+^${}()|\\\/]/g, "\\$&");
		}
		return new RegExp("^" + aSource + "$", "u");
	}

	var Walk = function (theOptions) {
		this.hidden = theOptions.hidden;
		this.follow = theOptions.follow;
		this.exclude = theOptions.exclude.map(function (aGlob) {
			return { path: aGlob.indexOf("/") >= 0, expression: globExpression(aGlob.replace(/^\/+|\/+$/g, "")) };
		});
		this.folders = [];        // the folders named, absolute
		this._files = new Set();  // identities of the files handed over
		this._paths = new Set();  // their paths
		this._entered = new Set();  // identities of the folders entered
	};

	Walk.absolute = absolute;

	Walk.prototype = {
		// Calls theHandlers.file(path, info) for each file, until it returns false, and
		// theHandlers.problem(path, "missing" | "unreadable"). Returns false when stopped.
		run: function (thePaths, theHandlers) {
			this._handlers = theHandlers;
			for (var i = 0; i < thePaths.length; i++) {
				var aPath = absolute(thePaths[i]);
				var anInfo = FileSystem.getFileInfo(aPath);
				if (!anInfo) {
					theHandlers.problem(aPath, "missing");
					continue;
				}
				if (anInfo.directory) {
					this.folders.push(aPath);
					if (!this._folder(aPath, anInfo, ""))
						return false;
				}
				else if (!this._file(aPath, anInfo))
					return false;
			}
			return true;
		},
		// Whether the walk handed over the file at thePath.
		seen: function (thePath) {
			return this._paths.has(thePath);
		},
		_excluded: function (theName, theRelative) {
			return this.exclude.some(function (anExclude) {
				return anExclude.expression.test(anExclude.path ? theRelative : theName);
			});
		},
		_file: function (thePath, theInfo) {
			if (!theInfo.file)
				return true;
			var aKey = theInfo.identity;
			if (this._files.has(aKey))
				return true;
			this._files.add(aKey);
			this._paths.add(thePath);
			return this._handlers.file(thePath, theInfo) !== false;
		},
		_folder: function (thePath, theInfo, theRelative) {
			var aKey = theInfo.identity;
			if (this._entered.has(aKey))
				return true;
			this._entered.add(aKey);
			var aNames = FileSystem.listDirectory(thePath);
			if (!aNames) {
				this._handlers.problem(thePath, "unreadable");
				return true;
			}
			var aBase = thePath == "/" ? "" : thePath;
			for (var i = 0; i < aNames.length; i++) {
				var aName = aNames[i];
				var aRelative = theRelative ? theRelative + "/" + aName : aName;
				if ((!this.hidden && aName.charAt(0) == ".") || this._excluded(aName, aRelative))
					continue;
				var aPath = aBase + "/" + aName;
				var anInfo = FileSystem.getFileInfo(aPath, false);
				if (!anInfo)
					continue;
				if (anInfo.link) {
					anInfo = FileSystem.getFileInfo(aPath);
					if (!anInfo || (anInfo.directory && !this.follow))
						continue;
				}
				var aGoOn = anInfo.directory ? this._folder(aPath, anInfo, aRelative) : this._file(aPath, anInfo);
				if (!aGoOn)
					return false;
			}
			return true;
		}
	};

	return Walk;
})();
