#include "runtime/globals/xml_serialize.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/core/utf.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/xml_format.h"
#include "runtime/globals/xml_grammar.h"
#include "runtime/globals/xml_text.h"

namespace {

// How a value element names its place in the enclosing object or array.
struct Key {
  enum Kind { kNone, kName, kIndex } kind = kNone;
  std::u16string_view name;  // kName
  uint32_t index = 0;        // kIndex
};

// One serialization. Invariant: `ancestors_` holds exactly the objects whose elements are open.
class XmlWriter {
 public:
  explicit XmlWriter(txMachine* the) : the_(the) {}

  std::string run(txSlot value) {
    if (fxTypeOf(the_, value) == kTypeFunction) {
      fxThrowMessage(the_, "TypeError", "XML: a function cannot be serialized");
    }
    writeValue(value, Key{}, 1);
    insertNamespaceDeclarations();
    return std::move(out_);
  }

 private:
  // An element of a registered prototype, with the namespace prefix it is written with.
  struct Element {
    txRemembered registration;
    std::string qualifiedName;
  };

  // Writes `value` as one element. Returns false, writing nothing, for a function.
  bool writeValue(txSlot value, const Key& key, int depth) {
    if (depth > kXmlMaxDepth) {
      fxThrowMessage(the_, "Error",
                     "XML: nesting deeper than " + std::to_string(kXmlMaxDepth) + " levels");
    }
    switch (fxTypeOf(the_, value)) {
      case kTypeUndefined:
        writeEmpty("undefined", key);
        return true;
      case kTypeNull:
        writeEmpty("null", key);
        return true;
      case kTypeBoolean:
        openTag("boolean", key, false);
        out_ += fxToBoolean(the_, value) ? "true" : "false";
        closeTag("boolean");
        return true;
      case kTypeInteger:
      case kTypeNumber:
        openTag("number", key, false);
        appendXmlNumber(out_, fxToNumber(the_, value));
        closeTag("number");
        return true;
      case kTypeString: {
        std::u16string text = fxToStringUTF16(the_, value);
        // `escaped` on the element covers its name and its text alike, so a name that needs
        // escapes makes the text take the escaped form too.
        bool escaped = xmlNeedsEscapes(text) || keyNeedsEscapes(key);
        openTag("string", key, escaped);
        appendXmlText(out_, text, XmlTextPlace::kContent, escaped);
        closeTag("string");
        return true;
      }
      case kTypeFunction:
        return false;
      default:
        break;
    }
    if (!fxIsObject(the_, value)) {
      fxThrowMessage(the_, "TypeError", "XML: a symbol or big integer cannot be serialized");
    }
    if (fxIsDate(the_, value)) {
      openTag("date", key, false);
      appendXmlNumber(out_, fxToNumber(the_, fxCall(the_, dateGetTime(), value, {})));
      closeTag("date");
      return true;
    }
    if (!ancestors_.insert(value).second) {
      fxThrowMessage(the_, "Error", "XML: the value contains a cycle");
    }
    if (fxIsArray(the_, value)) {
      writeArray(value, key, depth);
    } else {
      std::string_view name = "object";
      if (txSlot registration = xmlRegistrationOf(the_, value)) name = elementName(registration);
      std::string tag(name);
      openTag(tag, key, false);
      writeProperties(value, depth);
      closeTag(tag);
    }
    ancestors_.erase(value);
    return true;
  }

  void writeArray(txSlot array, const Key& key, int depth) {
    beginStartTag("array", key, false);
    out_ += " length=\"";
    appendXmlNumber(out_, fxToNumber(the_, fxGetID(the_, array, fxID(the_, "length"))));
    out_ += "\">";
    txSlot keys = ownKeys(array);
    uint32_t count = lengthOf(keys);
    uint32_t nextIndex = 0;
    for (uint32_t i = 0; i < count; ++i) {
      std::u16string name = fxToStringUTF16(the_, fxGetAt(the_, keys, i));
      Key childKey;
      uint32_t index = 0;
      txSlot child;
      if (parseArrayIndex(std::u16string_view(name), &index)) {
        child = fxGetAt(the_, array, index);
        if (index != nextIndex) childKey = {Key::kIndex, {}, index};
      } else {
        child = propertyOf(array, name);
        childKey = {Key::kName, name, 0};
      }
      bool written = writeValue(child, childKey, depth + 1);
      if (written && childKey.kind != Key::kName) nextIndex = index + 1;
    }
    closeTag("array");
  }

  void writeProperties(txSlot object, int depth) {
    txSlot keys = ownKeys(object);
    uint32_t count = lengthOf(keys);
    for (uint32_t i = 0; i < count; ++i) {
      std::u16string name = fxToStringUTF16(the_, fxGetAt(the_, keys, i));
      writeValue(propertyOf(object, name), Key{Key::kName, name, 0}, depth + 1);
    }
  }

  // object[name], through the symbol table when the name has a symbol form, else Reflect.get.
  txSlot propertyOf(txSlot object, const std::u16string& name) {
    if (hasSymbolForm(name)) {
      return fxGetID(the_, object, fxID(the_, utf16ToUtf8(name).c_str()));
    }
    txSlot reflect = fxGetID(the_, fxGlobal(the_), fxID(the_, "Reflect"));
    return fxCallID(the_, reflect, fxID(the_, "get"), {object, fxStringUTF16(the_, name)});
  }

  txSlot ownKeys(txSlot object) {
    if (!objectKeys_) {
      txSlot objectConstructor = fxGetID(the_, fxGlobal(the_), fxID(the_, "Object"));
      objectKeys_ = fxGetID(the_, objectConstructor, fxID(the_, "keys"));
    }
    return fxCall(the_, objectKeys_, fxUndefined(the_), {object});
  }

  uint32_t lengthOf(txSlot array) {
    return static_cast<uint32_t>(fxToNumber(the_, fxGetID(the_, array, fxID(the_, "length"))));
  }

  txSlot dateGetTime() {
    if (!dateGetTime_) {
      txSlot dateConstructor = fxGetID(the_, fxGlobal(the_), fxID(the_, "Date"));
      txSlot prototype = fxGetID(the_, dateConstructor, fxID(the_, "prototype"));
      dateGetTime_ = fxGetID(the_, prototype, fxID(the_, "getTime"));
    }
    return dateGetTime_;
  }

  // The qualified name of a registered element, assigning its namespace a prefix on first use.
  std::string_view elementName(txSlot registration) {
    for (const Element& element : elements_) {
      if (element.registration.get() == registration) return element.qualifiedName;
    }
    std::string uri = fxToString(the_, fxGetID(the_, registration, fxID(the_, "namespaceURI")));
    std::string name = fxToString(the_, fxGetID(the_, registration, fxID(the_, "name")));
    if (uri.empty() || !isXmlGrammarName(name)) {
      fxThrowMessage(the_, "TypeError", "XML: damaged grammar registration \"" + name + "\"");
    }
    size_t prefix = 0;
    while (prefix < namespaces_.size() && namespaces_[prefix] != uri) ++prefix;
    if (prefix == namespaces_.size()) namespaces_.push_back(uri);
    elements_.push_back(
        {txRemembered(the_, registration), "n" + std::to_string(prefix + 1) + ":" + name});
    return elements_.back().qualifiedName;
  }

  static bool keyNeedsEscapes(const Key& key) {
    return key.kind == Key::kName && xmlNeedsEscapes(key.name);
  }

  void openTag(std::string_view tag, const Key& key, bool escaped) {
    beginStartTag(tag, key, escaped);
    out_ += '>';
  }

  // Writes "<tag" and the key's attributes; the caller ends the start tag.
  void beginStartTag(std::string_view tag, const Key& key, bool escaped) {
    out_ += '<';
    out_ += tag;
    if (rootNameEnd_ == std::string::npos) rootNameEnd_ = out_.size();
    if (key.kind == Key::kName) {
      escaped = escaped || keyNeedsEscapes(key);
      out_ += " name=\"";
      appendXmlText(out_, key.name, XmlTextPlace::kAttribute, escaped);
      out_ += '"';
    } else if (key.kind == Key::kIndex) {
      out_ += " index=\"";
      out_ += std::to_string(key.index);
      out_ += '"';
    }
    if (escaped) out_ += " escaped=\"1\"";
  }

  void closeTag(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += '>';
  }

  void writeEmpty(std::string_view tag, const Key& key) {
    beginStartTag(tag, key, false);
    out_ += "/>";
  }

  void insertNamespaceDeclarations() {
    if (namespaces_.empty()) return;
    std::string declarations;
    for (size_t i = 0; i < namespaces_.size(); ++i) {
      declarations += " xmlns:n" + std::to_string(i + 1) + "=\"";
      appendXmlText(declarations, utf8ToUtf16(namespaces_[i]), XmlTextPlace::kAttribute, false);
      declarations += '"';
    }
    out_.insert(rootNameEnd_, declarations);
  }

  txMachine* the_;
  std::string out_;
  size_t rootNameEnd_ = std::string::npos;  // where the root's namespace declarations go
  std::unordered_set<txSlot> ancestors_;
  std::vector<std::string> namespaces_;  // index i has the prefix "n" + (i + 1)
  std::vector<Element> elements_;
  txSlot objectKeys_ = nullptr;
  txSlot dateGetTime_ = nullptr;
};

}  // namespace

std::string serializeXml(txMachine* the, txSlot value) { return XmlWriter(the).run(value); }

// Record atoms measure a value and then write it, back to back. The text of the last measuring
// call is kept (with its value protected) and serves a writing call for the same value that
// follows it directly; any other call drops it. The value must not change in between.
size_t fxSerializeBuffer(txMachine* the, txSlot value, char* buffer, size_t capacity) {
  XmlMeasured& measured = the->xmlMeasured;
  std::string text;
  if (buffer && measured.value && fxStrictEquals(the, measured.value, value)) {
    text = std::move(measured.text);
  } else {
    text = serializeXml(the, value);
  }
  measured.clear(the);
  if (buffer) {
    std::memcpy(buffer, text.data(), std::min(capacity, text.size()));
  } else {
    measured.text = text;
    measured.value = value;
    fxRemember(the, value);
  }
  return text.size();
}
