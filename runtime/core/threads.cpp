#include "runtime/core/threads.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

struct PostedCallback {
  NuvThreadCallback callback;
  void* a;
  void* b;
  void* c;
  void* d;
};

struct ThreadRecord;

// Every live record. Posting finds its target here under gRecordsLock, and a record leaves the
// set under that lock before it is destroyed, so a post never reaches a destroyed record.
std::mutex gRecordsLock;
std::unordered_set<ThreadRecord*>& records() {
  static auto* set = new std::unordered_set<ThreadRecord*>;  // outlives thread-exit destructors
  return *set;
}

// The GSource that runs a record's queue: ready whenever the queue is not empty.
struct QueueSource {
  GSource base;
  ThreadRecord* record;
};

struct ThreadRecord {
  GMainContext* context = nullptr;  // referenced
  bool pushed = false;              // whether this record pushed `context` as thread-default
  QueueSource* source = nullptr;    // attached to `context`; referenced
  std::mutex lock;
  std::deque<PostedCallback> queue;  // guarded by `lock`

  ThreadRecord();
  ~ThreadRecord();
  bool hasWork() {
    std::lock_guard<std::mutex> guard(lock);
    return !queue.empty();
  }
};

gboolean queuePrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<QueueSource*>(source)->record->hasWork();
}

gboolean queueCheck(GSource* source) {
  return reinterpret_cast<QueueSource*>(source)->record->hasWork();
}

// Runs the callbacks queued when the dispatch began (those posted meanwhile wait for the next
// iteration), taking them one at a time from the queue's front: a callback that runs a nested
// loop (the source may recurse) lets the callbacks behind it run there, still in posting order.
gboolean queueDispatch(GSource* source, GSourceFunc, gpointer) {
  ThreadRecord* record = reinterpret_cast<QueueSource*>(source)->record;
  std::size_t count;
  {
    std::lock_guard<std::mutex> guard(record->lock);
    count = record->queue.size();
  }
  for (; count > 0; --count) {
    PostedCallback item;
    {
      std::lock_guard<std::mutex> guard(record->lock);
      if (record->queue.empty()) break;
      item = record->queue.front();
      record->queue.pop_front();
    }
    item.callback(item.a, item.b, item.c, item.d);
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gQueueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

bool isMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

ThreadRecord::ThreadRecord() {
  if (GMainContext* current = g_main_context_get_thread_default()) {
    context = g_main_context_ref(current);
  } else if (isMainThread()) {
    context = g_main_context_ref(g_main_context_default());
  } else {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    pushed = true;
  }
  source = reinterpret_cast<QueueSource*>(g_source_new(&gQueueFuncs, sizeof(QueueSource)));
  source->record = this;
  // A callback may run a nested loop (a wait, a call into a page that calls back): the callbacks
  // queued behind it must run inside that loop, or the callback waits for them forever.
  g_source_set_can_recurse(&source->base, TRUE);
  g_source_attach(&source->base, context);
  std::lock_guard<std::mutex> guard(gRecordsLock);
  records().insert(this);
}

ThreadRecord::~ThreadRecord() {
  {
    std::lock_guard<std::mutex> guard(gRecordsLock);
    records().erase(this);
  }
  g_source_destroy(&source->base);
  g_source_unref(&source->base);
  if (pushed) g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

ThreadRecord& currentRecord() {
  thread_local std::unique_ptr<ThreadRecord> record = std::make_unique<ThreadRecord>();
  return *record;
}

}  // namespace

GMainContext* nuvThreadContext() { return currentRecord().context; }

std::size_t nuvThreadPendingCount(NuvThread thread) {
  std::lock_guard<std::mutex> guard(gRecordsLock);
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!records().count(record)) return 0;
  std::lock_guard<std::mutex> queueGuard(record->lock);
  return record->queue.size();
}

extern "C" {

NuvThread NuvThreadGetCurrent(void) { return &currentRecord(); }

NuvErr NuvThreadPostCallback(NuvThread thread, NuvThreadCallback callback, void* a, void* b,
                             void* c, void* d) {
  if (!callback) return EINVAL;
  std::lock_guard<std::mutex> guard(gRecordsLock);
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!records().count(record)) return ESRCH;
  {
    std::lock_guard<std::mutex> queueGuard(record->lock);
    record->queue.push_back({callback, a, b, c, d});
  }
  g_main_context_wakeup(record->context);
  return 0;
}

}  // extern "C"
