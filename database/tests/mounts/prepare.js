// nuv-run prepare.js PATH: writes the read-only suites' library database at PATH.
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/fixtures.js");
Nuv.include(Nuv.getenv("NUV_SOURCE_DIR") + "/database/tests/read_only_checks.js");
writeReadOnlyLibrary(Nuv.argv[0]);
