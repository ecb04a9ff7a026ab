#include "runtime/globals/xml_serialize.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/core/utf.h"
#include "runtime/engine/js_string.h"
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

  // The XML text of `value` from `json`, its JSON text as jsonFormOf (below) gave it: the same
  // elements that writeValue writes for it. False, with the writer to be dropped, for nesting
  // deeper than kXmlMaxDepth, which run() refuses with its error.
  bool runFromJson(txSlot value, std::u16string_view json, std::string* text) {
    json_ = json;
    at_ = 0;
    if (!writeJsonValue(value, Key{}, 1) || at_ != json_.size()) return false;
    insertNamespaceDeclarations();
    *text = std::move(out_);
    return true;
  }

 private:
  // --- From JSON: the text JSON.stringify writes (no white space), of values that jsonFormOf
  // checked to be plain data. The text is the engine's own; all the same, a text that is not such
  // JSON is never read past its end: these return false, and the value is written property by
  // property.

  char16_t peek() const { return at_ < json_.size() ? json_[at_] : u'\0'; }

  bool skip(std::u16string_view expected) {
    if (json_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  bool writeJsonValue(txSlot root, const Key& key, int depth) {
    if (depth > kXmlMaxDepth) return false;
    char16_t c = peek();
    if (c == '{') {
      std::string tag = "object";
      // Only the root may have a registered prototype: jsonFormOf refuses the others.
      if (depth == 1) {
        if (txSlot registration = xmlRegistrationOf(the_, root)) tag = elementName(registration);
      }
      openTag(tag, key, false);
      ++at_;
      for (bool first = true; peek() != '}'; first = false) {
        std::u16string escapedName;
        std::u16string_view name;
        if ((!first && !skip(u",")) || !readJsonString(escapedName, &name) || !skip(u":") ||
            !writeJsonValue(root, Key{Key::kName, name, 0}, depth + 1)) {
          return false;
        }
      }
      ++at_;
      closeTag(tag);
    } else if (c == '[') {
      // The length is known after the elements: it goes into the start tag then.
      beginStartTag("array", key, false);
      size_t lengthAt = out_.size();
      out_ += '>';
      ++at_;
      uint32_t length = 0;
      for (; peek() != ']'; ++length) {
        if ((length > 0 && !skip(u",")) || !writeJsonValue(root, Key{}, depth + 1)) return false;
      }
      ++at_;
      out_.insert(lengthAt, lengthAttribute(length));
      closeTag("array");
    } else if (c == '"') {
      std::u16string escapedText;
      std::u16string_view text;
      if (!readJsonString(escapedText, &text)) return false;
      writeString(text, key);
    } else if (skip(u"true") || skip(u"false")) {
      writeBoolean(c == 't', key);
    } else if (skip(u"null")) {
      writeEmpty("null", key);
    } else {
      // A number: ASCII digits, sign, point and exponent, at most 24 of them.
      char digits[32];
      size_t count = 0;
      for (char16_t d = peek(); count < sizeof digits && ((d >= '0' && d <= '9') || d == '-' ||
                                                          d == '+' || d == '.' || d == 'e' || d == 'E');
           d = peek()) {
        digits[count++] = static_cast<char>(d);
        ++at_;
      }
      double number = 0;
      auto [end, error] = std::from_chars(digits, digits + count, number);
      if (count == 0 || error != std::errc() || end != digits + count) return false;
      writeNumber(number, key);
    }
    return true;
  }

  // Reads the JSON string at at_ past its closing quote into `*text`: a view of the JSON text when
  // it holds no escapes, else of `scratch`, which receives it. False for a string that is not
  // well-formed.
  bool readJsonString(std::u16string& scratch, std::u16string_view* text) {
    if (peek() != '"') return false;
    ++at_;
    size_t end = json_.find_first_of(u"\"\\", at_);
    if (end == std::u16string_view::npos) return false;
    if (json_[end] == u'"') {
      *text = json_.substr(at_, end - at_);
      at_ = end + 1;
      return true;
    }
    scratch.clear();
    for (;;) {
      size_t run = json_.find_first_of(u"\"\\", at_);
      if (run == std::u16string_view::npos || run + 1 >= json_.size()) return false;
      scratch += json_.substr(at_, run - at_);
      at_ = run + 1;
      if (json_[run] == u'"') {
        *text = scratch;
        return true;
      }
      char16_t escape = json_[at_++];
      switch (escape) {
        case 'b': scratch += u'\b'; break;
        case 'f': scratch += u'\f'; break;
        case 'n': scratch += u'\n'; break;
        case 'r': scratch += u'\r'; break;
        case 't': scratch += u'\t'; break;
        case '"': case '\\': case '/': scratch += escape; break;
        case 'u': {
          char hex[4];
          for (char& digit : hex) {
            digit = peek() < 0x80 ? static_cast<char>(peek()) : '?';  // '\0' past the end
            ++at_;
          }
          uint16_t unit = 0;
          auto [end, error] = std::from_chars(hex, hex + 4, unit, 16);
          if (error != std::errc() || end != hex + 4) return false;
          scratch += static_cast<char16_t>(unit);
          break;
        }
        default: return false;
      }
    }
  }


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
        writeBoolean(fxToBoolean(the_, value), key);
        return true;
      case kTypeInteger:
      case kTypeNumber:
        writeNumber(fxToNumber(the_, value), key);
        return true;
      case kTypeString:
        writeString(fxToStringUTF16(the_, value), key);
        return true;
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

  void writeBoolean(bool value, const Key& key) {
    openTag("boolean", key, false);
    out_ += value ? "true" : "false";
    closeTag("boolean");
  }

  void writeNumber(double value, const Key& key) {
    openTag("number", key, false);
    appendXmlNumber(out_, value);
    closeTag("number");
  }

  void writeString(std::u16string_view text, const Key& key) {
    // `escaped` on the element covers its name and its text alike, so a name that needs escapes
    // makes the text take the escaped form too.
    bool escaped = xmlNeedsEscapes(text) || keyNeedsEscapes(key);
    openTag("string", key, escaped);
    appendXmlText(out_, text, XmlTextPlace::kContent, escaped);
    closeTag("string");
  }

  // The attribute that ends the start tag of an array, after beginStartTag.
  static std::string lengthAttribute(double length) {
    std::string attribute = " length=\"";
    appendXmlNumber(attribute, length);
    attribute += '"';
    return attribute;
  }

  void writeArray(txSlot array, const Key& key, int depth) {
    beginStartTag("array", key, false);
    out_ += lengthAttribute(fxToNumber(the_, fxGetID(the_, array, fxID(the_, "length"))));
    out_ += '>';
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
  std::u16string_view json_;  // runFromJson: the JSON text and the reading position in it
  size_t at_ = 0;
};

// The machine's function that gives the JSON text of a value when its XML form can be written
// from it, else undefined. It first walks the value and stops at anything the JSON text would not
// say as the XML form does: undefined, symbols, big integers, NaN, the infinities and -0; an
// object with a toJSON method (a Date among them: JSON would write another value); a boxed
// primitive; a function inside an array (JSON writes null, the XML form skips it); an array with
// holes or named properties; a registered prototype below the root; nesting deeper than the XML
// form allows (a cycle ends there). Then JSON.stringify, without a replacer, writes the text in
// one engine call. It also gives undefined when reading the value or JSON.stringify throws (a
// getter that throws): the writer above then raises its own error.
constexpr const char kJsonFormSource[] = R"((function (stringify, keys, isArray, String, Number, Boolean, maxDepth) {
  function plain(v, inArray, isRoot, depth) {
    switch (typeof v) {
      case "string": case "boolean": return true;
      case "number": return v - v === 0 && (v !== 0 || 1 / v > 0);
      case "function": return !inArray;
      case "object":
        if (v === null) return true;
        if (depth > maxDepth || typeof v.toJSON === "function") return false;
        if (v instanceof String || v instanceof Number || v instanceof Boolean) return false;
        var k = keys(v), i;
        if (isArray(v)) {
          if (k.length !== v.length || (k.length > 0 && k[k.length - 1] !== String(k.length - 1)))
            return false;
          for (i = 0; i < k.length; i++) {
            if (!plain(v[i], true, false, depth + 1)) return false;
          }
          return true;
        }
        if (!isRoot && v["@xmlElement"] !== undefined) return false;
        for (i = 0; i < k.length; i++) {
          if (!plain(v[k[i]], false, false, depth + 1)) return false;
        }
        return true;
      default:
        return false;
    }
  }
  return function (value) {
    try { return plain(value, false, true, 1) ? stringify(value) : undefined; } catch (e) { return undefined; }
  };
})(JSON.stringify, Object.keys, Array.isArray, String, Number, Boolean, 1000))";
static_assert(kXmlMaxDepth == 1000);
static_assert(std::string_view(kXmlElementLink) == "@xmlElement");

struct XmlJsonForm : txMachineState {
  txSlot function = nullptr;  // protected while set
  void release(txMachine* the) override {
    if (function) fxForget(the, function);
    function = nullptr;
  }
};

XmlJsonForm& jsonForm(txMachine* the) {
  XmlJsonForm& form = fxMachineState<XmlJsonForm>(the);
  if (!form.function) {
    form.function = fxEvaluate(the, kJsonFormSource, "xml-json-form");
    fxRemember(the, form.function);
  }
  return form;
}

// The JSON text of `value` as kJsonFormSource's function gives it; an empty text when it gives
// none (no JSON text is empty).
JsString jsonFormOf(txMachine* the, txSlot value) {
  txSlot text = fxCall(the, jsonForm(the).function, fxUndefined(the), {value});
  if (!JSValueIsString(the->context, text)) return JsString("");
  return JsString::adopt(JSValueToStringCopy(the->context, text, nullptr));
}

// The text of the last measuring serialization, with its value.
struct XmlMeasured : txMachineState {
  txSlot value = nullptr;  // protected while set
  std::string text;
  void clear(txMachine* the) {
    if (value) fxForget(the, value);
    value = nullptr;
    text.clear();
  }
  void release(txMachine* the) override { clear(the); }
};

}  // namespace

void prepareXmlJsonForm(txMachine* the) { jsonForm(the); }

std::string serializeXml(txMachine* the, txSlot value) {
  JsString json = jsonFormOf(the, value);
  std::u16string_view units(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(json.get())),
                            JSStringGetLength(json.get()));
  std::string text;
  if (!units.empty() && XmlWriter(the).runFromJson(value, units, &text)) return text;
  return XmlWriter(the).run(value);
}

// Record atoms measure a value and then write it, back to back. The text of the last measuring
// call is kept (with its value protected) and serves a writing call for the same value that
// follows it directly; any other call drops it. The value must not change in between.
size_t fxSerializeBuffer(txMachine* the, txSlot value, char* buffer, size_t capacity) {
  XmlMeasured& measured = fxMachineState<XmlMeasured>(the);
  std::string text;
  if (buffer && measured.value && fxStrictEquals(the, measured.value, value)) {
    text = std::move(measured.text);
  } else {
    text = serializeXml(the, value);
  }
  measured.clear(the);
  size_t size = text.size();
  if (buffer) {
    std::memcpy(buffer, text.data(), std::min(capacity, size));
  } else {
    measured.text = std::move(text);
    measured.value = value;
    fxRemember(the, value);
  }
  return size;
}
