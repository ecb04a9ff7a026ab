// Nuv.Window, the script side of runtime windows (the table of its members is in
// window_object.cpp).
#pragma once

#include "runtime-interface/nuv_engine.h"

// Defines Window on `nuv` (the global Nuv object).
void defineWindow(txMachine* the, txSlot nuv);
