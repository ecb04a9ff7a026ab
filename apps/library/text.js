// What a document says: its text, its title and its words.
//
// Word rules (also stated in --help): a word is a run of letters and digits; it is compared in
// lower case with accents removed ("Été" is "ete"); words of one character, and words longer
// than kLongestWord characters, are not indexed.
var Text = (function () {
	var kTitleLength = 200;
	var kLongestWord = 32;

	// The text of a file's first bytes (a Chunk), or undefined when they do not read as text: a
	// NUL byte, or more than one invalid UTF-8 sequence (the probe's cut may split one).
	function decode(theBytes) {
		var aBytes = new Uint8Array(theBytes.toArrayBuffer());
		if (aBytes.indexOf(0) >= 0)
			return undefined;
		var aText = theBytes.toString();
		var aBad = aText.indexOf("\uFFFD");
		if (aBad >= 0 && aText.indexOf("\uFFFD", aBad + 1) >= 0)
			return undefined;
		return aText;
	}

	function fold(theText) {
		return theText.toLowerCase().normalize("NFD").replace(/\p{M}+/gu, "");
	}

	// theText folded and cut at every character that is neither letter nor digit. ASCII text
	// (most of it) has no accents to remove and no letters but A-Z, so it takes the short way.
	function foldedRuns(theText) {
		if (!/[^\x00-\x7F]/.test(theText))
			return theText.toLowerCase().split(/[^a-z0-9]+/);
		return fold(theText).split(/[^\p{L}\p{N}]+/u);
	}

	// The distinct words a reader sees in a document's text, separated by spaces. Roff source is
	// read as a reader sees it (Nuv.roffText); text within Latin-1 and the general punctuation is
	// cut into words natively with the rules of wordsOf (Nuv.words, Nuv.roffWords for roff),
	// other text by wordsOf.
	function contentWordsOf(theText) {
		var aRoff = isRoff(theText);
		var aWords = aRoff ? Nuv.roffWords(theText, 2, kLongestWord) : Nuv.words(theText, 2, kLongestWord);
		if (aWords !== undefined)
			return aWords;
		return wordsOf(aRoff ? Nuv.roffText(theText) : theText).join(" ");
	}

	// The distinct words of theText in the order of their first appearance.
	function wordsOf(theText) {
		var aSeen = new Set();
		var aWords = foldedRuns(theText);
		var aResult = [];
		for (var i = 0; i < aWords.length; i++) {
			var aWord = aWords[i];
			if (aWord.length < 2 || aWord.length > kLongestWord || aSeen.has(aWord))
				continue;
			aSeen.add(aWord);
			aResult.push(aWord);
		}
		return aResult;
	}

	// The words of a search, and the ones it cannot use (too short or too long).
	function searchWords(theText) {
		var aWords = foldedRuns(theText).filter(function (aWord) { return aWord.length; });
		return {
			words: aWords.filter(function (aWord) { return aWord.length >= 2 && aWord.length <= kLongestWord; }),
			ignored: aWords.filter(function (aWord) { return aWord.length < 2 || aWord.length > kLongestWord; })
		};
	}

	// The lines of a text as theText.split(/\r?\n/) gives them, cut from the text only as far as
	// they are asked for: a title is most often in the first lines of a long text.
	function Lines(theText) {
		this.text = theText;
		this.lines = [];
		this.next = 0;  // where the line after the last one cut starts; -1 when there is none
	}
	Lines.prototype.has = function (theIndex) {
		while (this.lines.length <= theIndex && this.next >= 0) {
			var anEnd = this.text.indexOf("\n", this.next);
			var aLine = this.text.substring(this.next, anEnd < 0 ? this.text.length : anEnd);
			if (anEnd >= 0 && aLine.charCodeAt(aLine.length - 1) == 13)
				aLine = aLine.substring(0, aLine.length - 1);
			this.lines.push(aLine);
			this.next = anEnd < 0 ? -1 : anEnd + 1;
		}
		return theIndex < this.lines.length;
	};
	Lines.prototype.get = function (theIndex) {
		return this.has(theIndex) ? this.lines[theIndex] : "";
	};

	function clean(theLine) {
		var aLine = theLine.replace(/\s+/g, " ").trim();
		return aLine.length > kTitleLength ? aLine.substring(0, kTitleLength) : aLine;
	}

	function says(theLine) {
		return /[\p{L}\p{N}]/u.test(theLine.replace(/<[^>]*>/g, ""));
	}

	function entities(theText) {
		return theText.replace(/&(amp|lt|gt|quot|apos|nbsp|#(\d+)|#x([0-9a-f]+));/gi, function (theAll, theName, theDecimal, theHex) {
			if (theDecimal)
				return String.fromCodePoint(Math.min(Number(theDecimal), 0x10FFFF));
			if (theHex)
				return String.fromCodePoint(Math.min(parseInt(theHex, 16), 0x10FFFF));
			return { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: " " }[theName.toLowerCase()];
		});
	}

	// Whether theText is roff source (a manual page).
	function isRoff(theText) {
		return /^(\.\\"|\.TH\s|'\\")/m.test(theText.substring(0, 4096));
	}

	function htmlTitle(theText) {
		var aMatch = /<title[^>]*>([\s\S]*?)<\/title>/i.exec(theText);
		return aMatch ? clean(entities(aMatch[1].replace(/<[^>]*>/g, ""))) : "";
	}

	function markdownTitle(theLines) {
		for (var i = 0; theLines.has(i); i++) {
			var aMatch = /^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$/.exec(theLines.get(i));
			if (aMatch && says(aMatch[1]))
				return clean(aMatch[1]);
			if (theLines.has(i + 1) && says(theLines.get(i)) && /^\s{0,3}(=+|-+)\s*$/.test(theLines.get(i + 1)))
				return clean(theLines.get(i));
		}
		return "";
	}

	// A manual page's NAME line ("ls - list directory contents").
	function manualTitle(theLines) {
		for (var i = 0; theLines.has(i); i++) {
			if (!/^\.S[Hh]\s+"?NAME"?\s*$/i.test(theLines.get(i)))
				continue;
			var aParts = [];
			for (var j = i + 1; theLines.has(j) && !/^\.S[HhSs]\b/.test(theLines.get(j)); j++) {
				var aLine = theLines.get(j);
				if (/^[.']/.test(aLine))
					aLine = aLine.replace(/^[.']\s*[A-Za-z]{1,3}\s*/, "");
				if (says(aLine))
					aParts.push(Nuv.roffEscapes(aLine));
			}
			if (aParts.length)
				return clean(aParts.join(" "));
		}
		return "";
	}

	// A machine-readable Debian copyright file: its Upstream-Name, else the package's folder.
	function copyrightTitle(theLines, thePath) {
		for (var i = 0; theLines.has(i) && theLines.get(i).trim() !== ""; i++) {
			var aMatch = /^Upstream-Name:\s*(.*)$/i.exec(theLines.get(i));
			if (aMatch && says(aMatch[1]))
				return clean(aMatch[1]);
		}
		var aParts = thePath.split("/");
		return aParts.length > 2 ? aParts[aParts.length - 2] : "";
	}

	// Lines for programs, not readers: "#!/bin/sh", "-*- mode: text -*-", "$Id: x,v 1.2 $".
	function isMachineLine(theLine) {
		return /^\s*#!/.test(theLine) || /-\*-.*-\*-/.test(theLine) || /\$\w*Id[:$]/.test(theLine);
	}

	// The document's first line that says something: blank lines, lines of only punctuation or
	// markup, roff requests and machine lines are passed over; an HTML document's <title>, a Markdown
	// document's first heading and a manual page's NAME line win. "" when nothing says anything.
	function titleOf(theText, thePath, theType) {
		var aLines = new Lines(theText);
		var aTitle = "";
		if (theType == "html" || theType == "htm" || theType == "xhtml" || /^\s*(<!DOCTYPE html|<html)/i.test(theText))
			aTitle = htmlTitle(theText);
		else if (theType == "md" || theType == "markdown")
			aTitle = markdownTitle(aLines);
		else if (isRoff(theText))
			aTitle = manualTitle(aLines);
		else if (/^Format:\s*https?:\/\//i.test(aLines.get(0)))
			aTitle = copyrightTitle(aLines, thePath);
		if (aTitle)
			return aTitle;
		for (var i = 0; aLines.has(i); i++) {
			var aLine = aLines.get(i);
			if (/^[.']/.test(aLine) || !says(aLine) || isMachineLine(aLine))
				continue;
			return clean(aLine.replace(/^\s*(#+|\/\/+|\/\*+|\*+|<!--)\s*/, "").replace(/<[^>]*>/g, ""));
		}
		return "";
	}

	return { decode: decode, wordsOf: wordsOf, contentWordsOf: contentWordsOf, searchWords: searchWords,
		titleOf: titleOf };
})();
