// Loading a Browser's URI.
#pragma once

#include <string>

struct BrowserRecord;

// What the view loads for `uri`: the file URL of an existing local file or folder (a relative
// path is taken from the working folder), else the text unchanged. A URI has no length limit.
std::string urlForURI(const std::string& uri);

// Loads the record's `uri` in its view; nothing without a view or a URI.
void loadCurrentURI(BrowserRecord* record);

// Shows or hides the view; the exclusion area follows (over lastViewRect while shown).
void showView(BrowserRecord* record, bool show);

// Replaces the record's `uri` with a copy of `text`. Raises ENOMEM.
struct txMachine;
void storeURI(txMachine* the, BrowserRecord* record, const std::string& text);
