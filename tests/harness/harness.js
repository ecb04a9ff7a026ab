// Script test harness, run as: nuv-run harness.js SUITE.test.js
// A suite calls test(name, fn) for each case; fn may use the assertions below. The harness runs
// every case in order, prints a line per failure and closes with "N passed, N failed"; the
// process exits 1 when anything failed.
(function (global) {
  var cases = [];

  function show(value) {
    try {
      if (typeof value === "string") return JSON.stringify(value);
      if (Object.is(value, -0)) return "-0";
      if (typeof value === "number" || value === undefined || typeof value === "function") return String(value);
      return JSON.stringify(value);
    } catch (e) {
      return String(value);
    }
  }

  function fail(message, detail) {
    throw new Error((message ? message + ": " : "") + detail);
  }

  function deepEqual(a, b, path) {
    if (Object.is(a, b)) return null;
    if (typeof a !== typeof b) return path + ": " + show(a) + " !== " + show(b);
    if (a === null || b === null || typeof a !== "object") return path + ": " + show(a) + " !== " + show(b);
    if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return path + ": prototypes differ";
    if (a instanceof Date) return a.getTime() === b.getTime() || (isNaN(a) && isNaN(b)) ? null : path + ": dates differ";
    var ka = Object.keys(a), kb = Object.keys(b);
    if (ka.join("\u0000") !== kb.join("\u0000")) return path + ": keys " + show(ka) + " !== " + show(kb);
    for (var i = 0; i < ka.length; i++) {
      var d = deepEqual(a[ka[i]], b[ka[i]], path + "." + ka[i]);
      if (d) return d;
    }
    return null;
  }

  global.test = function (name, fn) { cases.push({ name: name, fn: fn }); };
  global.assert = function (condition, message) { if (!condition) fail(message, "assertion failed"); };
  global.assertEqual = function (actual, expected, message) {
    if (!Object.is(actual, expected)) fail(message, show(actual) + " !== expected " + show(expected));
  };
  global.assertDeepEqual = function (actual, expected, message) {
    var d = deepEqual(actual, expected, "value");
    if (d) fail(message, d);
  };
  global.assertThrows = function (fn, pattern, message) {
    try {
      fn();
    } catch (e) {
      if (pattern && !pattern.test(String(e && e.message !== undefined ? e.message : e)))
        fail(message, "threw " + show(String(e)) + ", expected " + pattern);
      return e;
    }
    fail(message, "did not throw");
  };
  // A fresh path in the suite's scratch folder: nothing is there, also when the folder still
  // holds the files of an earlier run.
  var scratchCount = 0;
  var scratchFolder = Nuv.getenv("NUV_TEST_TMP") || "/tmp/nuv-test";
  FileSystem.makeDirectory(scratchFolder);
  global.scratchPath = function (name) {
    var path;
    do {
      path = scratchFolder + "/" + (name || "file") + "-" + (++scratchCount);
    } while (FileSystem.getFileInfo(path));
    return path;
  };
  // The bytes of a Chunk as an array of numbers.
  global.bytesOf = function (chunk) { return Array.from(new Uint8Array(chunk.toArrayBuffer())); };

  var suite = Nuv.argv[0];
  if (!suite) throw new Error("usage: nuv-run harness.js SUITE.test.js");
  Nuv.include(suite);

  var passed = 0, failed = 0;
  for (var i = 0; i < cases.length; i++) {
    try {
      cases[i].fn();
      passed++;
    } catch (e) {
      failed++;
      trace("FAIL " + cases[i].name + ": " + (e && e.message !== undefined ? e.message : e) + "\n" +
            (e && e.stack ? e.stack + "\n" : ""));
    }
  }
  trace(passed + " passed, " + failed + " failed\n");
  if (failed) Nuv.exit(1);
})(this);
