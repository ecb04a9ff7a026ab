// Script globals of the runtime. Each define* adds its global to the machine's global object.
#pragma once

#include <string>
#include <vector>

struct txMachine;
typedef const struct OpaqueJSValue* txSlot;

void defineChunk(txMachine* the);       // Chunk: byte blocks
void defineFileSystem(txMachine* the);  // FileSystem.getFileInfo
void defineNuv(txMachine* the, const std::vector<std::string>& argv);  // Nuv, Color
void defineTextScan(txMachine* the, txSlot nuv);  // Nuv.words, Nuv.roffText, Nuv.roffEscapes (text_scan.cpp)
void definePostings(txMachine* the, txSlot nuv);  // Nuv.Postings (postings.cpp)
void defineXml(txMachine* the);         // XML grammars (xml_grammar.cpp)
void defineNuvin(txMachine* the);       // Nuvin, the skin framework (nuvin/*.js)

// All of the above, in order.
void defineRuntimeGlobals(txMachine* the, const std::vector<std::string>& argv);
