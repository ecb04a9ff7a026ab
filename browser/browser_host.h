// The host functions of the browser extension (receiver: a Browser, unless stated).
#pragma once

#include "runtime-interface/nuv_engine.h"

// The Browser object and its view (browser_object.cpp).
void Browser(txMachine* the);  // constructor: Browser([uri])
void browserClose(txMachine* the);
void browserConstruct(txMachine* the);  // _construct(window, x, y, width, height [, showIt])
void browserDestruct(txMachine* the);   // _destruct(window)

// Navigation and the view (navigation.cpp).
void browserGetDocumentHeight(txMachine* the);
void browserGetDocumentWidth(txMachine* the);
void browserSetView(txMachine* the);
void browserShowView(txMachine* the);
void browserScrollTo(txMachine* the);
void browserCanNavigate(txMachine* the);
void browserCanStop(txMachine* the);  // also doStop
void browserDoNavigate(txMachine* the);
void browserGetURI(txMachine* the);
void browserSetURI(txMachine* the);

// The page-script bridge (page_bridge.cpp).
void browserAddJSFunction(txMachine* the);
void browserRemoveJSObject(txMachine* the);
void browserCallJSFunction(txMachine* the);
