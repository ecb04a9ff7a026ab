#!/bin/bash
# A database held by another process: open and create fail with "in use by another process" and
# code EWOULDBLOCK, and the database is left whole. flock(1) holds the lock on P.xdb while a
# second process tries.
# Usage: lock_test.sh NUV_RUN SCRATCH_FOLDER
set -eu
NUV_RUN=$1
TMP=$2
rm -rf "$TMP"
mkdir -p "$TMP"
DB=$TMP/db

cat > "$TMP/make.js" <<'JS'
var db = new xdb.Database();
db.create(Nuv.argv[0]);
db.insertRecord({ kept: true });
db.close();
JS
cat > "$TMP/try.js" <<'JS'
var path = Nuv.argv[0];
["open", "create"].forEach(function (theMethod) {
	try {
		new xdb.Database()[theMethod](path);
	}
	catch (e) {
		Nuv.print(theMethod + ": " + e.message + " (code " + e.code + ")\n");
		return;
	}
	Nuv.print(theMethod + ": no error\n");
});
JS
cat > "$TMP/check.js" <<'JS'
var db = new xdb.Database();
db.open(Nuv.argv[0]);
Nuv.print("records " + db.count() + ", kept " + db.getRecord(1).kept + "\n");
db.close();
JS

"$NUV_RUN" "$TMP/make.js" "$DB"
EWOULDBLOCK=11  # Linux's EWOULDBLOCK (= EAGAIN)
actual=$(flock -x "$DB.xdb" "$NUV_RUN" "$TMP/try.js" "$DB")
expected="open: Database $DB is in use by another process (code $EWOULDBLOCK)
create: Database $DB is in use by another process (code $EWOULDBLOCK)"
if [ "$actual" != "$expected" ]; then
	printf 'FAIL: expected\n%s\ngot\n%s\n' "$expected" "$actual"
	echo "0 passed, 1 failed"
	exit 1
fi
after=$("$NUV_RUN" "$TMP/check.js" "$DB")
if [ "$after" != "records 1, kept true" ]; then
	printf 'FAIL: the database after the refused opens: %s\n' "$after"
	echo "0 passed, 1 failed"
	exit 1
fi
echo "1 passed, 0 failed"
