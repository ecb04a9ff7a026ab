// The library page. It reaches the application only through the functions the application
// publishes under `library` (each answers a JSON text), and answers the application through the
// functions of `libraryPage`. Text from the catalogue is always set as text, never as markup.
var libraryPage = (function () {
	var kPageSize = 100;
	var kDelay = 150;  // ms of quiet typing before a search runs
	var state = { words: "", prefix: "", type: "", key: "title", descending: false, start: 0, count: 0, total: 0 };
	var shown = [];
	var timer = 0;
	var painted = false;  // the rows rendered last have been painted
	var $ = function (id) { return document.getElementById(id); };

	function connected() { return typeof library === "object" && library !== null && typeof library.search === "function"; }

	function say(text) {
		$("message").textContent = text;
		$("message").hidden = !text;
	}

	function sizeText(bytes) {
		if (!(bytes >= 1024)) return bytes + " B";
		var units = ["KB", "MB", "GB", "TB"], value = bytes / 1024, i = 0;
		while (value >= 1024 && i < units.length - 1) { value /= 1024; i++; }
		return (value < 10 ? value.toFixed(1) : Math.round(value)) + " " + units[i];
	}

	function dateText(ms) {
		var d = new Date(ms);
		return isNaN(d) ? "" : d.toISOString().substring(0, 10);
	}

	function cell(row, text, className) {
		var td = document.createElement("td");
		td.textContent = text;
		if (className) td.className = className;
		row.appendChild(td);
		return td;
	}

	function button(parent, text, title, action) {
		var b = document.createElement("button");
		b.type = "button";
		b.textContent = text;
		b.title = title;
		b.addEventListener("click", function (e) { e.stopPropagation(); action(); });
		parent.appendChild(b);
	}

	function openDocument(id, folder) {
		var answer = folder ? library.openFolder(id) : library.open(id);
		say(answer || "");
	}

	function makeRow(r) {
		var tr = document.createElement("tr");
		tr.tabIndex = 0;
		var title = cell(tr, "");
		var name = document.createElement("div");
		name.textContent = r.title;
		name.title = r.title;
		var path = document.createElement("div");
		path.className = "path";
		path.textContent = r.path;
		path.title = r.path;
		title.appendChild(name);
		title.appendChild(path);
		cell(tr, r.type || "-");
		cell(tr, sizeText(r.size), "number");
		cell(tr, dateText(r.modified));
		var actions = cell(tr, "");
		button(actions, "Open", "Open the document (Enter)", function () { openDocument(r.id, false); });
		button(actions, "Folder", "Open its folder (Shift+Enter)", function () { openDocument(r.id, true); });
		tr.addEventListener("dblclick", function () { openDocument(r.id, false); });
		tr.addEventListener("keydown", function (e) {
			if (e.key === "Enter") { openDocument(r.id, e.shiftKey); e.preventDefault(); }
			else if (e.key === "ArrowDown" && tr.nextElementSibling) { tr.nextElementSibling.focus(); e.preventDefault(); }
			else if (e.key === "ArrowUp" && tr.previousElementSibling) { tr.previousElementSibling.focus(); e.preventDefault(); }
		});
		return tr;
	}

	// Shows one page of the kept result: at most kPageSize rows are ever in the document.
	function render() {
		shown = state.count ? JSON.parse(library.rows(state.start, kPageSize)) : [];
		var body = document.querySelector("#results tbody");
		body.replaceChildren.apply(body, shown.map(makeRow));
		$("counts").textContent = state.count + (state.count === 1 ? " document" : " documents") +
			" found of " + state.total + " in the catalogue";
		$("range").textContent = state.count ? (state.start + 1) + "-" + (state.start + shown.length) + " of " + state.count : "";
		$("previous").disabled = state.start === 0;
		$("next").disabled = state.start + kPageSize >= state.count;
		document.querySelectorAll("th[data-key]").forEach(function (th) {
			if (th.dataset.key === state.key) th.setAttribute("aria-sort", state.descending ? "descending" : "ascending");
			else th.removeAttribute("aria-sort");
		});
		document.querySelector("main").scrollTop = 0;
		painted = false;
		requestAnimationFrame(function () { requestAnimationFrame(function () { painted = true; }); });
	}

	function run(keepStart) {
		clearTimeout(timer);
		timer = 0;
		if (!connected()) return;
		var r = JSON.parse(library.search(state.words, state.prefix, state.type, state.key, state.descending));
		state.count = r.count;
		state.total = r.total;
		if (!keepStart || state.start >= state.count) state.start = 0;
		render();
	}

	function readFields() {
		state.words = $("words").value;
		state.prefix = $("prefix").value;
		state.type = $("type").value.trim();
	}

	function turn(pages) {
		var start = state.start + pages * kPageSize;
		if (start < 0 || start >= state.count) return;
		state.start = start;
		render();
	}

	function sortBy(key, descending) {
		state.descending = descending === undefined ? (state.key === key ? !state.descending : false) : !!descending;
		state.key = key;
		run(false);
	}

	document.querySelectorAll("#search input").forEach(function (input) {
		input.addEventListener("input", function () {
			readFields();
			clearTimeout(timer);
			timer = setTimeout(run, kDelay);
		});
		input.addEventListener("keydown", function (e) {
			if (e.key === "Enter") { readFields(); run(); e.preventDefault(); }
			else if (e.key === "Escape") { input.value = ""; readFields(); run(); }
		});
	});
	$("search").addEventListener("submit", function (e) { e.preventDefault(); });
	document.querySelectorAll("th[data-key]").forEach(function (th) {
		th.addEventListener("click", function () { sortBy(th.dataset.key); });
	});
	$("previous").addEventListener("click", function () { turn(-1); });
	$("next").addEventListener("click", function () { turn(1); });
	document.addEventListener("keydown", function (e) {
		if (e.key === "PageDown" && e.ctrlKey) turn(1);
		else if (e.key === "PageUp" && e.ctrlKey) turn(-1);
		else if (e.key === "/" && document.activeElement.tagName !== "INPUT") { $("words").focus(); e.preventDefault(); }
	});

	if (connected()) run();
	else say("This page shows the library when bramwick --window opens it.");

	return {
		isReady: function () { return connected(); },
		isPainted: function () { return painted; },
		documentsAdded: function (count) {
			run(true);
			say(count + (count === 1 ? " document" : " documents") + " handed over");
			return state.count;
		},
		search: function (words, prefix, type) {
			$("words").value = words || "";
			$("prefix").value = prefix || "";
			$("type").value = type || "";
			readFields();
			run();
			return state.count;
		},
		sortBy: function (key, descending) { sortBy(key, descending); return state.key; },
		turn: function (pages) { turn(pages); return state.start; },
		shownTitles: function () { return JSON.stringify(shown.map(function (r) { return r.title; })); },
		counts: function () { return $("counts").textContent; },
		message: function () { return $("message").textContent; }
	};
})();
