// Owner of one engine string (JSStringRef).
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

// Move-only: each instance holds at most one reference and releases it when destroyed; a
// moved-from instance holds null and releases nothing.
class JsString {
 public:
  explicit JsString(const char* utf8) : ref_(JSStringCreateWithUTF8CString(utf8)) {}
  explicit JsString(std::string_view utf8);
  // Takes over a reference the caller already owns.
  static JsString adopt(JSStringRef ref) { return JsString(ref); }
  JsString(JsString&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  JsString& operator=(JsString&& other) noexcept;
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  ~JsString() {
    if (ref_) JSStringRelease(ref_);
  }
  JSStringRef get() const { return ref_; }
  std::string utf8() const { return toUtf8(ref_); }
  static std::string toUtf8(JSStringRef ref);

 private:
  // Used by adopt; unlike the const char* constructor it creates no string and takes no new
  // reference.
  explicit JsString(JSStringRef ref) : ref_(ref) {}
  JSStringRef ref_;
};
