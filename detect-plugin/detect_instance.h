// The plug-in's instance object: one per instance the browser creates, recording its window.
#pragma once

#include "detect-plugin/np_types.h"

// Operations of an instance object, in the order of its interface table (the virtual table, the
// object's first field): the window operations, then one per instance function from setwindow to
// setvalue.
class PluginInstance {
 public:
  virtual bool attachWindow(NPWindow* window) = 0;
  virtual void detachWindow() = 0;
  virtual bool isAttached() const = 0;
  virtual NPError setwindow(NPWindow* window) = 0;
  virtual NPError newstream(NPMIMEType type, NPStream* stream, NPBool seekable,
                            std::uint16_t* streamType) = 0;
  virtual NPError destroystream(NPStream* stream, NPReason reason) = 0;
  virtual void asfile(NPStream* stream, const char* fileName) = 0;
  virtual std::int32_t writeready(NPStream* stream) = 0;
  virtual std::int32_t write(NPStream* stream, std::int32_t offset, std::int32_t length,
                             void* buffer) = 0;
  virtual void print(NPPrint* printInfo) = 0;
  virtual std::int16_t event(void* event) = 0;
  virtual void urlnotify(const char* url, NPReason reason, void* notifyData) = 0;
  virtual NPError getvalue(NPPVariable variable, void* value) = 0;
  virtual NPError setvalue(NPNVariable variable, void* value) = 0;

 protected:
  ~PluginInstance() = default;
};

// Draws nothing and accepts every stream, dropping its data.
inline constexpr std::int32_t kAcceptAnyLength = 0x0FFFFFFF;

// Invariant: attached() implies window() != nullptr. Once attached, an object keeps its window
// until detachWindow.
class DetectInstance final : public PluginInstance {
 public:
  explicit DetectInstance(NPP instance) : instance_(instance) {}

  // Takes the native window handle of `window`. False, leaving the object as it was, when there
  // is no window record or it carries no handle.
  bool attachWindow(NPWindow* window) override;
  void detachWindow() override;
  bool isAttached() const override { return attached_; }
  NPError setwindow(NPWindow* window) override;
  NPError newstream(NPMIMEType type, NPStream* stream, NPBool seekable,
                    std::uint16_t* streamType) override;
  NPError destroystream(NPStream* stream, NPReason reason) override;
  void asfile(NPStream* stream, const char* fileName) override;
  std::int32_t writeready(NPStream* stream) override;
  std::int32_t write(NPStream* stream, std::int32_t offset, std::int32_t length,
                     void* buffer) override;
  void print(NPPrint* printInfo) override;
  std::int16_t event(void* event) override;
  void urlnotify(const char* url, NPReason reason, void* notifyData) override;
  NPError getvalue(NPPVariable variable, void* value) override;
  NPError setvalue(NPNVariable variable, void* value) override;

  NPP instance() const { return instance_; }
  void* window() const { return window_; }

 private:
  NPP instance_;
  bool attached_ = false;
  void* window_ = nullptr;
};
