// FileSystem.getFileInfo(path): undefined when nothing is at the path, else
//   { path, size, modified (Date), directory (boolean), file (boolean) }.
#include <sys/stat.h>

#include "runtime-interface/nuv_engine.h"
#include "runtime/globals/globals.h"

namespace {

void getFileInfo(txMachine* the) {
  std::string path = fxToString(the, fxArg(the, 0));
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return;
  txSlot info = fxNewObject(the);
  double milliseconds = static_cast<double>(status.st_mtim.tv_sec) * 1000.0 +
                        static_cast<double>(status.st_mtim.tv_nsec / 1000000);
  fxSetID(the, info, fxID(the, "path"), fxString(the, path));
  fxSetID(the, info, fxID(the, "size"), fxNumber(the, static_cast<double>(status.st_size)));
  fxSetID(the, info, fxID(the, "modified"),
          fxNewID(the, fxID(the, "Date"), {fxNumber(the, milliseconds)}));
  fxSetID(the, info, fxID(the, "directory"), fxBoolean(the, S_ISDIR(status.st_mode)));
  fxSetID(the, info, fxID(the, "file"), fxBoolean(the, S_ISREG(status.st_mode)));
  fxResult(the, info);
}

}  // namespace

void defineFileSystem(txMachine* the) {
  txSlot fileSystem = fxNewObject(the);
  fxSetID(the, fileSystem, fxID(the, "getFileInfo"),
          fxNewHostFunction(the, getFileInfo, 1, "getFileInfo"));
  fxPutID(the, fxGlobal(the), fxID(the, "FileSystem"), fileSystem, kAttrDontEnum, kAttrDontEnum);
}
