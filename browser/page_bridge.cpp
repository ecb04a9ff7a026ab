/*
 * Keeps the process-wide registry of functions published to pages and builds the text that calls
 * page functions by name. browserAddJSFunction puts a new entry at the front of gRegistry. On a
 * page call, the installed bridge finds the identifier and posts a PendingCall to the owner's
 * script thread, where runAddedFunction finds it again, runs the function and replies.
 * removePublishedFunctions withdraws entries by name prefix, and browserCallJSFunction evaluates
 * text built by composeCall in the view.
 */
#include "browser/page_bridge.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "browser/browser_host.h"
#include "browser/browser_record.h"
#include "browser/values.h"
#include "browser/webengine/web_view.h"
#include "database/extension-frame/host.h"

namespace {

// One published function. `identifier` names it to the pages (page_messages.h).
struct FunctionEntry {
  uint64_t identifier;
  std::string name;
  CallbackRecord* record;  // owned
};

std::vector<FunctionEntry> gRegistry;  // functionRegistry, newest first
// Grows with each added function, so a withdrawn function's identifier is not given to a later
// one.
uint64_t gNextIdentifier = 1;

FunctionEntry* findEntry(uint64_t identifier) {
  for (FunctionEntry& entry : gRegistry) {
    if (entry.identifier == identifier) return &entry;
  }
  return nullptr;
}

// A page call on its way to the script thread.
struct PendingCall {
  uint64_t identifier;
  ValueList arguments;
  std::unique_ptr<webengine::PageReply> reply;
};

void traceException(txMachine* the, const std::string& name, const txException& e) {
  std::string text = "NuvBrowser: the published function " + name + " threw: ";
  try {
    text += fxToString(the, e.value());
  } catch (const txException&) {
    text += "(an exception that cannot be shown)";
  }
  fxTrace(the, text + "\n");
}

// Runs on the script thread (a = the PendingCall).
void runAddedFunction(void* pending, void*, void*, void*) {
  // Owning the call here frees it, with its reply, on every return; an early return drops the
  // reply unsent.
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(pending));
  // Looked up again because the entry may have been withdrawn between the post and now.
  FunctionEntry* entry = findEntry(call->identifier);
  if (!entry) return;  // withdrawn meanwhile: the reply answers undefined
  CallbackRecord* record = entry->record;
  txMachine* the = record->machine;
  // Copied because the function may withdraw entries, which rebuilds gRegistry and leaves entry
  // pointing into a discarded vector.
  std::string name = entry->name;
  ValueList result;
  fxBeginHost(the);
  try {
    txSlot array = fxNewArray(the);
    uint32_t index = 0;
    for (const ValueNode* node = call->arguments.get(); node; node = node->next) {
      fxSetAt(the, array, index++, valueFromNode(the, node));
    }
    // Example: a page call with arguments (1, "a") runs function.apply(target, [1, "a"]), and its
    // result goes back as a value node.
    txSlot value = fxCallID(the, record->function, fxID(the, "apply"), {record->target, array});
    result.reset(nodeFromValue(the, value));
  } catch (const txException& e) {
    traceException(the, name, e);
  }
  fxEndHost(the);
  call->reply->send(result.get());
}

class RegistryBridge final : public webengine::PageBridge {
 public:
  std::vector<webengine::PublishedFunction> publishedFunctions() override {
    std::vector<webengine::PublishedFunction> functions;
    for (const FunctionEntry& entry : gRegistry) functions.push_back({entry.identifier, entry.name});
    return functions;
  }

  void pageCall(webengine::WebView&, uint64_t identifier, ValueList arguments,
                std::unique_ptr<webengine::PageReply> reply) override {
    FunctionEntry* entry = findEntry(identifier);
    if (!entry) return;  // the reply answers undefined
    NuvThread thread = entry->record->thread;
    auto* call = new PendingCall{identifier, std::move(arguments), std::move(reply)};
    // If posting fails, deleting the call destroys the reply unsent, as for a withdrawn function.
    if (NuvThreadPostCallback(thread, runAddedFunction, call, nullptr, nullptr, nullptr) != 0) {
      delete call;
    }
  }
};

// A string literal of the page's language holding `text` exactly.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  // Iterating unsigned bytes keeps bytes from 0x80 up out of the control branch, so multibyte text
  // passes unchanged; a newline becomes \n and byte 0x01 becomes \x01.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void checkName(txMachine* the, const std::string& name) {
  size_t start = 0;
  // Only segments followed by a dot are measured: for "app.open" only "app" is checked, and a name
  // without a dot passes at any length.
  for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
    if (dot - start > kMaxNameSegment) {
      fxThrowMessage(the, "RangeError",
                     "addJSFunction: the name segment \"" + name.substr(start, dot - start) +
                         "\" is longer than " + std::to_string(kMaxNameSegment) + " bytes");
    }
  }
}

}  // namespace

void installPageBridge() {
  static RegistryBridge bridge;
  webengine::setPageBridge(&bridge);
}

void removePublishedFunctions(const std::string& prefix) {
  std::vector<FunctionEntry> kept;
  std::vector<CallbackRecord*> released;
  for (FunctionEntry& entry : gRegistry) {
    // A prefix match: "app." withdraws "app.open" but not "apps", and the empty prefix matches
    // every name.
    if (entry.name.compare(0, prefix.size(), prefix) == 0) {
      released.push_back(entry.record);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  // The registry is replaced before any record is released, so it never holds a released record.
  gRegistry.swap(kept);
  for (CallbackRecord* record : released) releaseCallbackRecord(record);
}

std::string composeCall(txMachine* the, const std::string& name, txSlot args) {
  // The count comes from the array's length; for example, name f with [1, "x", null] gives
  // f(1,"x",null).
  int32_t count = fxToInteger(the, getProperty(the, args, "length"));
  if (count > kMaxCallArguments) {
    fxThrowMessage(the, "RangeError",
                   "callJSFunction: " + std::to_string(count) + " arguments, more than " +
                       std::to_string(kMaxCallArguments));
  }
  std::string text = name + "(";
  for (int32_t i = 0; i < count; ++i) {
    if (i) text += ',';
    txSlot element = fxGetAt(the, args, static_cast<uint32_t>(i));
    switch (fxTypeOf(the, element)) {
      case kTypeUndefined:
      case kTypeNull:
      case kTypeBoolean:
      case kTypeInteger:
      case kTypeNumber:
        text += fxToString(the, element);
        break;
      default:
        // Strings, and the text of objects, arrive as strings whatever they hold.
        appendQuoted(text, fxToString(the, element));
    }
  }
  return text + ")";
}

void browserAddJSFunction(txMachine* the) {
  // With fewer than two arguments nothing is published and no error is thrown.
  if (fxArgc(the) < 2) return;
  BrowserRecord* browser = receiverRecord(the);
  std::string name = fxToString(the, fxArg(the, 0));
  checkName(the, name);
  txSlot function = fxArg(the, 1);
  if (fxTypeOf(the, function) != kTypeFunction) {
    fxThrowMessage(the, "TypeError", "addJSFunction: " + name + " is not given a function");
  }
  // The third argument is the target only when exactly three are given; otherwise the receiver is.
  txSlot target = fxArgc(the) == 3 ? fxArg(the, 2) : fxThis(the);
  CallbackRecord* record = newCallbackRecord(the, function, target, browser);
  try {
    gRegistry.insert(gRegistry.begin(), FunctionEntry{gNextIdentifier++, name, record});
  } catch (...) {
    releaseCallbackRecord(record);
    throw;
  }
}

void browserRemoveJSObject(txMachine* the) {
  receiverRecord(the);
  removePublishedFunctions(fxToString(the, fxArg(the, 0)));
}

void browserCallJSFunction(txMachine* the) {
  BrowserRecord* record = receiverRecord(the);
  std::string name = fxToString(the, fxArg(the, 0));
  txSlot args = fxArgc(the) > 1 ? fxArg(the, 1) : fxUndefined(the);
  // Composed before the view check, so argument errors are thrown even on a view-less Browser;
  // args that is not an object gives name().
  std::string text = fxIsObject(the, args) ? composeCall(the, name, args) : name + "()";
  if (!record->webView) {
    fxResult(the, fxNull(the));
    return;
  }
  webengine::WebView* view = record->webView;
  // The reference held across evaluate keeps the view alive for the call.
  view->addRef();
  webengine::Evaluation result = view->evaluate(text);
  view->release();
  // An unevaluated text gives null, as a missing view does; returned text becomes a string, and
  // anything else becomes undefined.
  if (!result.evaluated) {
    fxResult(the, fxNull(the));
  } else if (result.text) {
    fxResult(the, fxString(the, *result.text));
  } else {
    fxResult(the, fxUndefined(the));
  }
}
