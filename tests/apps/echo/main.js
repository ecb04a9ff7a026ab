// Test application that stays resident and reports on stderr, one line each, what it is given:
//   "start PATH"   for each document of its own start
//   "ready NAME"   once its main script has run
//   "batch N"      for each hand-off from a later start, then "open PATH" for each document
// A handed-over document whose file name is "quit-N" ends it with exit status N.
(function (app) {
	app.documents.forEach(function (aPath) {
		trace("start " + aPath + "\n");
	});
	app.onOpenDocuments = function (thePaths) {
		trace("batch " + thePaths.length + "\n");
		thePaths.forEach(function (aPath) {
			trace("open " + aPath + "\n");
			var aMatch = /\/quit-(\d+)$/.exec(aPath);
			if (aMatch) app.quit(Number(aMatch[1]));
		});
	};
	app.hold();
	trace("ready " + app.name + "\n");
})(Nuv.application);
