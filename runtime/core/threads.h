// Threads of the runtime and their callback queues (NuvThreadGetCurrent, NuvThreadPostCallback
// in runtime-interface/nuv_runtime.h).
//
// A thread becomes a runtime thread when it first calls NuvThreadGetCurrent. Its record binds it
// to one GLib main context:
//   - the context the thread has pushed as its thread-default, when it has one;
//   - otherwise, on the process's main thread, the global default context;
//   - otherwise a new context, pushed as the thread's default for the rest of its life.
// The thread receives its posted callbacks only while it iterates that context.
//
// Each record holds one FIFO queue guarded by its own lock: callbacks posted from any thread run
// on the record's thread, one after the other, in the order their posts took the lock. A callback
// posted while the queue is being run runs in a later iteration, never within the same one.
// The record ends with its thread; later posts to it fail with ESRCH, and callbacks still queued
// then are dropped without running.
#pragma once

#include <cstddef>

#include "runtime-interface/nuv_runtime.h"

typedef struct _GMainContext GMainContext;

// The main context the calling thread's callbacks run on (see above). Not referenced for the
// caller: it lives as long as the thread.
GMainContext* nuvThreadContext();

// The number of callbacks queued for `thread` and not yet run; 0 for an unknown thread.
std::size_t nuvThreadPendingCount(NuvThread thread);
