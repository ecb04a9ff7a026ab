// Host functions of the B-tree indexes, as the host table binds them.
#pragma once

struct txMachine;
