// Counting the calls of a method, for tests of the B-tree and of the database.

// Replaces theObject[theName] by a function that counts its calls and runs the one it replaced on
// the same receiver and arguments, as a method or as a constructor. restore() puts that one back
// (as an own property of theObject).
function countCalls(theObject, theName) {
	var anOwn = theObject[theName];
	var aCounter = {
		calls: 0,
		restore: function () { theObject[theName] = anOwn; }
	};
	var aWrapper = function () {
		aCounter.calls++;
		if (new.target)
			return Reflect.construct(anOwn, Array.prototype.slice.call(arguments));
		return anOwn.apply(this, arguments);
	};
	aWrapper.prototype = anOwn.prototype;
	theObject[theName] = aWrapper;
	return aCounter;
}
