/*
 * Tracks the instance's native window and answers the browser's instance calls. attachWindow
 * stores the handle and sets the attached flag, detachWindow clears both, and every stream, print,
 * event and value operation succeeds without doing anything.
 */
#include "detect-plugin/detect_instance.h"

bool DetectInstance::attachWindow(NPWindow* window) {
  // A refusal returns before any field changes, so an attached object keeps its earlier window.
  if (window == nullptr || window->window == nullptr) return false;
  window_ = window->window;
  attached_ = true;
  return true;
}

void DetectInstance::detachWindow() {
  window_ = nullptr;
  attached_ = false;
}

NPError DetectInstance::setwindow(NPWindow*) { return kNPErrNone; }

NPError DetectInstance::newstream(NPMIMEType, NPStream*, NPBool, std::uint16_t*) {
  return kNPErrNone;
}

NPError DetectInstance::destroystream(NPStream*, NPReason) { return kNPErrNone; }

void DetectInstance::asfile(NPStream*, const char*) {}

std::int32_t DetectInstance::writeready(NPStream*) { return kAcceptAnyLength; }

std::int32_t DetectInstance::write(NPStream*, std::int32_t, std::int32_t length, void*) {
  // Answers the full length, so the whole buffer counts as taken while its bytes are dropped.
  return length;
}

void DetectInstance::print(NPPrint*) {}

std::int16_t DetectInstance::event(void*) { return 0; }

void DetectInstance::urlnotify(const char*, NPReason, void*) {}

NPError DetectInstance::getvalue(NPPVariable, void*) { return kNPErrNone; }

NPError DetectInstance::setvalue(NPNVariable, void*) { return kNPErrNone; }
