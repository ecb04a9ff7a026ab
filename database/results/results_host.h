// Host functions of result sets (lists and bitmaps), as the host table binds them.
#pragma once

struct txMachine;
