// Test application for the application loop, driven by its options:
//   --timers=N      runs N timers one after the other, printing "tick K" for each
//   --status=S      sets exitStatus to S once the timers are done
//   --quit=S        quits with status S from the first timer, while a later one is still set
//   --throw         throws from its main script
//   --throw-timer   throws from a timer
//   --cleared       sets a long timer and clears it: the loop must not wait for it
//   --unbalanced    calls release() without hold(), printing what it threw
(function (app) {
	var anOptions = {};
	app.options.forEach(function (anOption) {
		var aMatch = /^--([a-z-]+)(?:=(.*))?$/.exec(anOption);
		if (aMatch) anOptions[aMatch[1]] = aMatch[2] === undefined ? true : aMatch[2];
	});
	if (anOptions["throw"]) throw new Error("main script failed on purpose");
	if (anOptions.unbalanced) {
		try {
			app.release();
		} catch (e) {
			trace("release threw: " + e.message + "\n");
		}
	}
	if (anOptions.cleared) app.clearTimeout(app.setTimeout(function () { trace("cleared timer ran\n"); }, 60000));
	if (anOptions["throw-timer"]) app.setTimeout(function () { throw new Error("timer failed on purpose"); }, 0);
	if (anOptions.quit !== undefined) {
		app.setTimeout(function () { trace("quitting\n"); app.quit(Number(anOptions.quit)); }, 0);
		app.setTimeout(function () { trace("late timer ran\n"); }, 50);
	}
	var aCount = Number(anOptions.timers || 0);
	var aTick = 0;
	function tick() {
		aTick++;
		trace("tick " + aTick + "\n");
		if (aTick < aCount) app.setTimeout(tick, 1);
		else if (anOptions.status !== undefined) app.exitStatus = Number(anOptions.status);
	}
	if (aCount > 0) app.setTimeout(tick, 1);
	trace("main done\n");
})(Nuv.application);
