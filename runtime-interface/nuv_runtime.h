// Operations of the host runtime (libnuv) outside the script engine: memory, text, files,
// threads, environment, windows and the application's start and end. Results of 0 mean success unless
// stated; a failing operation leaves the platform's error code in errno.
#pragma once

#include <cstddef>
#include <cstdint>

using NuvErr = int;          // 0 or an errno value
using NuvFileRef = int32_t;  // a file descriptor; fits in a script integer
using NuvThread = void*;
using NuvThreadCallback = void (*)(void* a, void* b, void* c, void* d);

constexpr int kNuvFilePermissionReadWrite = 1;

extern "C" {

// --- Memory ------------------------------------------------------------------------------------
// Blocks come from the C heap; NuvMemPtrDispose accepts null.
void* NuvMemPtrAlloc(size_t size);
void* NuvMemPtrReallocC(void* block, size_t size);  // the moved block, or null (block kept)
NuvErr NuvMemPtrNew(size_t size, void** block);
NuvErr NuvMemPtrNewClear(size_t size, void** block);
void NuvMemPtrDispose(void* block);
void NuvMemCopy(void* to, const void* from, size_t size);
void NuvMemMove(void* to, const void* from, size_t size);
void NuvMemSet(void* to, int value, size_t size);

// --- Text (UTF-8, NUL-terminated) --------------------------------------------------------------
size_t NuvStrLen(const char* text);
void NuvStrNCopy(char* to, const char* from, size_t size);  // at most size bytes, NUL-terminated
int NuvStrCompareWithLength(const char* a, const char* b, size_t size);
void NuvStrNumToStr(int32_t value, char* buffer);  // decimal; buffer of at least 12 bytes
char* NuvStrDoCat(const char* a, const char* b);    // new block; release with NuvMemPtrDispose
// New block of UTF-16LE units ending in a 0 unit; *units (optional) gets the count without it.
uint16_t* NuvTextUTF8ToUnicode16LE(const char* text, size_t* units);

// --- Files (64-bit positions) ------------------------------------------------------------------
NuvErr NuvFileOpen(const char* path, int permission, NuvFileRef* ref);
NuvErr NuvFileCreate(const char* path);  // creates an empty file; fails when it exists
NuvErr NuvFileClose(NuvFileRef ref);
NuvErr NuvFileDelete(const char* path);
NuvErr NuvFileRead(NuvFileRef ref, size_t count, void* buffer, size_t* done);
NuvErr NuvFileWrite(NuvFileRef ref, size_t count, const void* buffer, size_t* done);
NuvErr NuvFileGetPosition(NuvFileRef ref, int64_t* position);
NuvErr NuvFileSetPosition(NuvFileRef ref, int64_t position);  // fails (EINVAL) below 0
NuvErr NuvFileGetSize(NuvFileRef ref, int64_t* size);
NuvErr NuvFileSetSize(NuvFileRef ref, int64_t size);
// Takes the exclusive advisory lock of an open file without waiting: EWOULDBLOCK when another
// open of the file holds it. The lock ends when the reference is closed.
NuvErr NuvFileLock(NuvFileRef ref);
// Takes the shared advisory lock of an open file without waiting: any number of opens hold it at
// once; EWOULDBLOCK while another open holds the exclusive lock.
NuvErr NuvFileLockShared(NuvFileRef ref);
// Renames a file, replacing what the new path names (atomically on one file system).
NuvErr NuvFileRename(const char* from, const char* to);

// --- Threads, environment ----------------------------------------------------------------------
NuvThread NuvThreadGetCurrent(void);
// Queues callback(a, b, c, d) to run on `thread`'s main loop; callbacks run in posting order.
NuvErr NuvThreadPostCallback(NuvThread thread, NuvThreadCallback callback, void* a, void* b,
                             void* c, void* d);
// Expands every "[name]" of `text` from the runtime's environment: the variable NUV_<NAME>, the
// name upper-cased with '-' as '_' ("[http-user-agent]" is NUV_HTTP_USER_AGENT). Returns a new
// block (release with NuvMemPtrDispose) holding the text with each "[name]" replaced by its value,
// or null when a named variable is unset (errno ENOENT) or `text` is null (errno EINVAL). A set but
// empty variable expands to nothing; a '[' without its ']' is kept as it is. Any thread.
char* NuvEnvironmentApply(const char* text);
// Raises the engine error of `code` unless it is 0: an Error whose `code` property is `code` and
// whose message names the host function in progress and the code's system text, like every host
// error. Raising is a C++ exception (txException) that the runtime's host-call wrapper turns into
// the script exception, so this returns only for 0.
// REQUIRES: called on the script thread from a host function of `the`, or inside its try frame.
struct txMachine;
void NuvECMAScriptThrowIf(txMachine* the, NuvErr code);

// --- Application -------------------------------------------------------------------------------
// The application's start and run (runtime/main/application.h tells how the application is
// found and what its scripts see). One application per process, on the thread that initialises
// it, which becomes the script thread.

// Bits of NuvMainInitialize's mode: run the application (required), and create the window that
// receives documents from later starts of the program (kNuvOpenFilesMessage below).
constexpr int kNuvModeApplication = 1;
constexpr int kNuvModeReceiveFiles = 2;
// A later start whose documents went to the running instance: the application runs for the
// options of the start only (no documents, Nuv.application.firstInstance false).
constexpr int kNuvModeOptionsOnly = 4;

// Not used on Linux; kept so that callers start the runtime alike everywhere.
void NuvMainSetHInstance(void* instance);
// Starts the runtime and runs the application's main script. 0 on success; otherwise the
// application could not start and nothing is left running: ENOENT (application not found),
// EINVAL (bad mode or arguments), EALREADY (already initialised), 1 (an extension failed to load
// or the main script threw; the reason is on stderr).
NuvErr NuvMainInitialize(int mode, int argc, char** argv);
// Runs the script thread's main loop until the application quits or has nothing left pending;
// returns its exit status. 1 without a successful NuvMainInitialize.
int NuvMainApplicationLoop(void);
// Ends what NuvMainInitialize started. Does nothing when there is nothing to end.
void NuvMainTerminate(void);
void NuvUtilsSetArgs(int argc, char** argv);
// The document arguments of the last NuvUtilsSetArgs as one block (format in
// runtime/main/file_args.h), or null when there are none. The runtime keeps ownership of the block.
const void* NuvUtilsGetFileArgs(size_t* size);

// The document hand-off between starts of one program: a later start places the file-argument
// block in the shared section kNuvFileOpenPrefix + decimal key and sends the registered message
// kNuvOpenFilesMessage, with wParam 0 and lParam the key, to the window of class
// kNuvUtilityWindowClass whose window name is the program's file name. The runtime of the first
// instance reads the block while it handles the message.
constexpr char kNuvOpenFilesMessage[] = "NuvOpenFiles";
constexpr char kNuvUtilityWindowClass[] = "quorrel-utils";
constexpr char kNuvFileOpenPrefix[] = "NuvFileOpen-";
// A later start that waits for files the running instance holds open (a database it writes)
// sends kNuvReleaseFilesMessage the same way, the block naming those files. The first instance
// answers with the number of files read from the block and queues them as release requests
// (Nuv.application.releaseRequests): work that holds such a file lets go of it for a moment at
// its next opportunity, so that the later start can open it.
constexpr char kNuvReleaseFilesMessage[] = "NuvReleaseFiles";

// --- Windows -----------------------------------------------------------------------------------
// A runtime window is a GTK top-level window whose content is the skin surface the runtime
// paints, with native views placed over it at x, y, width × height in window coordinates (the
// top-left corner of the content is 0, 0). Scripts make one with `new Nuv.Window(options)`.
//
// The script object of a window is a host object whose host data begins with NuvWindowHostData:
// an extension handed such an object (fxGetHostData) finds the NuvWindow there. `window` is null
// once the window has been closed; the NuvWindow itself is released at close, so a pointer kept
// past it must not be used (the operations below refuse a closed or unknown window).
//
// Threads: every operation of this section runs on the script thread (the thread that runs GTK).
// Ownership: the runtime owns the NuvWindow, its GTK widgets and its exclusion areas.
struct NuvWindow;
struct NuvWindowHostData {
  NuvWindow* window;
};

// A rectangle in window coordinates.
struct NuvRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Handle of an exclusion area; 0 is none.
using NuvExclusion = uint64_t;

// The window of a script object: the NuvWindow its host data names, or null when `hostData` is
// null or not a window object's, or the window has been closed.
NuvWindow* NuvWindowFromHostData(const void* hostData);

// The container for native views: a GtkFixed (as its GtkWidget) covering the window's content,
// in window coordinates. An extension places its view with gtk_fixed_put / gtk_fixed_move and
// sizes it with gtk_widget_set_size_request. The container and the window are the runtime's; a
// view inside is destroyed with the window unless its owner holds a reference of its own
// (g_object_ref). Null for a closed or unknown window.
typedef struct _GtkWidget GtkWidget;
GtkWidget* NuvWindowGetContainer(NuvWindow* window);

// Exclusion areas: parts of the window the runtime never paints over (the area of a native view),
// neither when a script paints nor when the window repaints after a resize. Areas may overlap and
// may extend beyond the window (only the part inside counts).
//
// Adds an area over `bounds` and stores its handle in *area. Returns 0, or: EINVAL (null `area`,
// negative width or height), EBADF (closed or unknown window); *area is then 0.
NuvErr NuvWindowExcludeAdd(NuvWindow* window, NuvRect bounds, NuvExclusion* area);
// Moves an area of `window` to `bounds`. Handle 0 and handles unknown to the window (removed
// ones, other windows') change nothing and return 0; EINVAL for a negative width or height;
// EBADF for a closed or unknown window.
NuvErr NuvWindowExcludeSetBounds(NuvWindow* window, NuvExclusion area, NuvRect bounds);
// Removes an area of `window`; the runtime may paint there again. Handle 0, unknown handles and
// closed windows are harmless.
void NuvWindowExcludeRemove(NuvWindow* window, NuvExclusion area);

}  // extern "C"
