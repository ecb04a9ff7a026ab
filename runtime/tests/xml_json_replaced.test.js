// Records are written through the engine's own JSON.stringify, taken when the machine was made:
// a script that replaces it (or Object.keys, Array.isArray) changes nothing that is written.

var original = JSON.stringify;
var originalKeys = Object.keys;
var replacement;
JSON.stringify = function () {
	return replacement !== undefined ? replacement : original.apply(JSON, arguments);
};

test("a replaced JSON.stringify changes nothing that is written", function () {
	var aRecord = { s: "text", n: [1, 2.5], o: { t: true, z: null } };
	var anExpected = '<object><string name="s">text</string><array name="n" length="2"><number>1</number>' +
		'<number>2.5</number></array><object name="o"><boolean name="t">true</boolean><null name="z"/>' +
		'</object></object>';
	var aTexts = ['{"other":1}', '{', '{"s":"te', '{"s":"\\u12', '[1,', '{"s":1}x', '', 7];
	aTexts.forEach(function (aText) {
		replacement = aText;
		try {
			var aWritten = XML.serialize(aRecord);
		} finally {
			replacement = undefined;
		}
		assertEqual(aWritten, anExpected, String(aText));
	});
	Object.keys = function () { return []; };
	try {
		var aWritten = XML.serialize(aRecord);
	} finally {
		Object.keys = originalKeys;
	}
	assertEqual(aWritten, anExpected, "Object.keys replaced");
});
