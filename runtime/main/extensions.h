// Loading extensions: shared libraries exporting `nuvGrammar` (runtime-interface/nuv_extension.h).
#pragma once

#include <string>
#include <vector>

struct txMachine;

// The folder of the extensions: $NUV_EXTENSIONS; else the executable's folder when it holds
// extensions; else PREFIX/lib/bramwick for an executable installed in PREFIX/bin.
std::string extensionsFolder();

// Opens every extension library of `folder` and calls its optional `int nuvLoad(void)` hook, once
// per library and process, before any machine is created. A library that cannot be opened is left
// to loadExtensions, which reports it.
void openExtensions(const std::string& folder);

// Loads every library of `folder` that exports `nuvGrammar`, in file-name order: links its symbol
// block, calls its build callback and runs its program. Libraries without the symbol are closed
// again. A failing extension raises (txException) naming the library. Libraries stay loaded for
// the life of the process.
void loadExtensions(txMachine* the, const std::string& folder);

// Loads one extension library by path.
void loadExtension(txMachine* the, const std::string& path);
