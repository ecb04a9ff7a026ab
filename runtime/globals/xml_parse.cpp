// Reading the XML form of xml_format.h: a reader of the subset the serializer writes builds the
// value through JSON (JsonTranscriber), and expat reads every other text (XmlReader). Every
// failure, of the XML itself or of the values it describes, is an Error naming the line and
// column where it was found, as expat reports it.
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/utf.h"
#include "runtime/engine/js_string.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/xml_format.h"
#include "runtime/globals/xml_grammar.h"
#include "runtime/globals/xml_text.h"

namespace {

enum class Kind { kUndefined, kNull, kBoolean, kNumber, kString, kDate, kArray, kObject };

struct Vocabulary {
  const char* element;
  Kind kind;
};
constexpr Vocabulary kVocabulary[] = {
    {"object", Kind::kObject},       {"array", Kind::kArray},     {"string", Kind::kString},
    {"number", Kind::kNumber},       {"boolean", Kind::kBoolean}, {"null", Kind::kNull},
    {"undefined", Kind::kUndefined}, {"date", Kind::kDate},
};

bool isContainer(Kind kind) { return kind == Kind::kArray || kind == Kind::kObject; }

// One open element. Invariant: `container` is set exactly for arrays and objects, and is
// protected until the frame is closed (it is attached to its parent only then).
struct Frame {
  Kind kind;
  std::string element;  // as written, for messages
  std::optional<txRemembered> container;
  // Place in the parent: an index, or a property name (UTF-8, or UTF-16 units when escaped).
  bool hasIndex = false;
  uint32_t index = 0;
  bool escaped = false;
  std::string name;
  std::u16string escapedName;
  std::string text;              // character data of a scalar element
  uint64_t nextIndex = 0;        // arrays: index of an element without `name` or `index`
  std::optional<double> length;  // arrays: the `length` attribute
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

class XmlReader {
 public:
  // `grammars` must outlive the reader.
  XmlReader(txMachine* the, const XmlGrammarSet& grammars, int flag, const char* path, int line)
      : the_(the),
        grammars_(grammars),
        grammarsOnly_(flag & kXmlGrammarsOnly),
        path_(path ? path : ""),
        firstLine_(line > 0 ? line : 1),
        parser_(XML_ParserCreateNS(nullptr, kXmlNamespaceSeparator)) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser_.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser_.get(), onDoctype);
  }

  txSlot run(const char* buffer, size_t size) {
    constexpr size_t kPiece = size_t{1} << 30;  // XML_Parse takes an int length
    bool ok = true;
    do {
      size_t piece = std::min(size, kPiece);
      ok =
          XML_Parse(parser_.get(), buffer, static_cast<int>(piece), piece == size) == XML_STATUS_OK;
      buffer += piece;
      size -= piece;
    } while (ok && size > 0);
    if (failure_) std::rethrow_exception(failure_);
    if (!ok) fail(XML_ErrorString(XML_GetErrorCode(parser_.get())));
    return result_->get();
  }

 private:
  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* reader = static_cast<XmlReader*>(self);
    reader->guarded([&] { reader->startElement(name, attributes); });
  }
  static void XMLCALL onEnd(void* self, const XML_Char*) {
    auto* reader = static_cast<XmlReader*>(self);
    reader->guarded([&] { reader->endElement(); });
  }
  static void XMLCALL onText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<XmlReader*>(self);
    reader->guarded([&] { reader->characters(std::string_view(text, length)); });
  }
  static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    auto* reader = static_cast<XmlReader*>(self);
    reader->guarded([&] { reader->fail("document type declarations are not accepted"); });
  }

  // Runs a handler body; no exception crosses expat's C frames. The first failure stops the
  // parser and is rethrown by run(); handlers that expat still calls after it do nothing.
  template <typename Body>
  void guarded(Body&& body) {
    if (failure_) return;
    try {
      try {
        body();
      } catch (const txException& e) {
        if (positioned_) throw;
        fail(fxToString(the_, e.value()));  // an engine failure caused by the text
      }
    } catch (...) {
      failure_ = std::current_exception();
      XML_StopParser(parser_.get(), XML_FALSE);
    }
  }

  [[noreturn]] void fail(std::string_view message) {
    XML_Size line = XML_GetCurrentLineNumber(parser_.get()) + (firstLine_ - 1);
    XML_Size column = XML_GetCurrentColumnNumber(parser_.get()) + 1;
    std::string text = "XML parse error";
    if (!path_.empty()) text += " in " + path_;
    text += " at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    text += message;
    positioned_ = true;
    fxThrowMessage(the_, "Error", text);
  }

  void startElement(const char* qualifiedName, const char** attributes) {
    if (stack_.size() >= static_cast<size_t>(kXmlMaxDepth)) {
      fail("nesting deeper than " + std::to_string(kXmlMaxDepth) + " levels");
    }
    Frame frame;
    std::string_view element(qualifiedName);
    size_t separator = element.rfind(kXmlNamespaceSeparator);
    std::string_view namespaceURI;
    const char* localName = qualifiedName;
    if (separator != std::string_view::npos) {
      namespaceURI = element.substr(0, separator);
      localName = qualifiedName + separator + 1;
      frame.element = "{" + std::string(namespaceURI) + "}" + localName;
    } else {
      frame.element = qualifiedName;
    }
    txSlot prototype = nullptr;
    txSlot declared = nullptr;
    if (!elementKind(namespaceURI, localName, &frame.kind, &prototype, &declared)) {
      if (grammarsOnly_) fail("unknown element <" + frame.element + ">");
      frame.kind = Kind::kObject;
    }
    std::vector<DeclaredValue> values;
    placeInParent(frame, readAttributes(frame, attributes, declared, &values));
    if (frame.kind == Kind::kArray) {
      frame.container.emplace(the_, fxNewArray(the_));
    } else if (frame.kind == Kind::kObject) {
      frame.container.emplace(the_,
                              prototype ? fxNewInstanceOf(the_, prototype) : fxNewObject(the_));
      for (const DeclaredValue& value : values) {
        fxPutID(the_, frame.container->get(), fxID(the_, value.name), valueOfAttribute(value),
                kAttrNone, kAttrReadOnly | kAttrDontEnum | kAttrDontDelete);
      }
    }
    stack_.push_back(std::move(frame));
  }

  // A declared attribute of a grammar element (xml_grammar.h), read into the property of its name.
  struct DeclaredValue {
    const char* name;
    const char* text;
    XmlAttributeType type;
  };

  txSlot valueOfAttribute(const DeclaredValue& value) {
    const std::string_view text(value.text);
    switch (value.type) {
      case XmlAttributeType::kString:
        return fxString(the_, text);
      case XmlAttributeType::kNumber: {
        double number = 0;
        if (!parseXmlNumber(text, &number)) {
          fail("attribute " + std::string(value.name) + ": bad number \"" + std::string(text) + "\"");
        }
        return fxNumber(the_, number);
      }
      case XmlAttributeType::kBoolean:
        if (text != "true" && text != "false") {
          fail("attribute " + std::string(value.name) + ": bad boolean \"" + std::string(text) + "\"");
        }
        return fxBoolean(the_, text == "true");
    }
    return fxUndefined(the_);
  }

  // The kind (and, for a grammar element, the prototype) of an element; false when unknown.
  bool elementKind(std::string_view namespaceURI, const char* localName, Kind* kind,
                   txSlot* prototype, txSlot* declared) {
    if (namespaceURI.empty()) {
      for (const Vocabulary& entry : kVocabulary) {
        if (std::string_view(entry.element) == localName) {
          *kind = entry.kind;
          return true;
        }
      }
      return false;
    }
    *prototype = grammars_.find(namespaceURI, localName, declared);
    *kind = Kind::kObject;
    return *prototype != nullptr;
  }

  // The attributes of a value element that say where it goes (xml_format.h).
  struct Place {
    bool hasName = false;
    const char* index = nullptr;  // as written
  };

  // `declared`: the element's declared attributes, whose values go to `values`; any other
  // attribute but those of the value format is then an error. Without declarations other
  // attributes are ignored.
  Place readAttributes(Frame& frame, const char** attributes, txSlot declared,
                       std::vector<DeclaredValue>* values) {
    Place place;
    for (const char** attribute = attributes; *attribute; attribute += 2) {
      std::string_view name(attribute[0]);
      const char* value = attribute[1];
      if (name == "name") {
        place.hasName = true;
        frame.name = value;
      } else if (name == "index") {
        place.index = value;
      } else if (name == "escaped") {
        if (std::string_view(value) != "1") fail("escaped must be \"1\"");
        frame.escaped = true;
      } else if (name == "length" && frame.kind == Kind::kArray) {
        double length = 0;
        if (!parseXmlNumber(value, &length) || !(length >= 0 && length <= 4294967295.0) ||
            length != std::trunc(length)) {
          fail("bad array length \"" + std::string(value) + "\"");
        }
        frame.length = length;
      } else if (declared) {
        txSlot type = fxGetID(the_, declared, fxID(the_, attribute[0]));
        XmlAttributeType parsed;
        if (fxTypeOf(the_, type) != kTypeString ||
            !xmlAttributeTypeOf(fxToString(the_, type), &parsed)) {
          fail("unknown attribute " + std::string(name) + " of <" + frame.element + ">");
        }
        values->push_back({attribute[0], value, parsed});
      }
    }
    if (frame.escaped && place.hasName && !decodeXmlEscapes(frame.name, frame.escapedName)) {
      fail("bad escape in name \"" + frame.name + "\"");
    }
    return place;
  }

  // Gives `frame` its property name or index in the open parent; nothing for the root.
  void placeInParent(Frame& frame, const Place& place) {
    if (stack_.empty()) return;
    Frame& parent = stack_.back();
    if (!isContainer(parent.kind)) {
      fail("element <" + frame.element + "> inside <" + parent.element + ">");
    }
    if (place.hasName && place.index) fail("an element has both a name and an index");
    if (parent.kind == Kind::kObject) {
      if (!place.hasName) fail("property <" + frame.element + "> without a name");
      return;
    }
    if (place.hasName) return;
    frame.hasIndex = true;
    if (place.index) {
      if (!parseArrayIndex(std::string_view(place.index), &frame.index)) {
        fail("bad array index \"" + std::string(place.index) + "\"");
      }
    } else {
      if (parent.nextIndex >= 0xFFFFFFFFu) fail("array index out of range");
      frame.index = static_cast<uint32_t>(parent.nextIndex);
    }
    parent.nextIndex = uint64_t{frame.index} + 1;
  }

  void characters(std::string_view text) {
    if (stack_.empty()) return;
    Frame& frame = stack_.back();
    bool scalarWithText = frame.kind == Kind::kBoolean || frame.kind == Kind::kNumber ||
                          frame.kind == Kind::kString || frame.kind == Kind::kDate;
    if (scalarWithText) {
      frame.text += text;
    } else if (!trimXmlSpace(text).empty()) {
      fail("text inside <" + frame.element + ">");
    }
  }

  void endElement() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    txSlot value = valueOf(frame);
    if (stack_.empty()) {
      result_.emplace(the_, value);
    } else {
      attach(stack_.back().container->get(), frame, value);
    }
  }

  txSlot valueOf(Frame& frame) {
    double number = 0;
    switch (frame.kind) {
      case Kind::kUndefined:
        return fxUndefined(the_);
      case Kind::kNull:
        return fxNull(the_);
      case Kind::kBoolean: {
        std::string_view text = trimXmlSpace(frame.text);
        if (text != "true" && text != "false") fail("bad boolean \"" + frame.text + "\"");
        return fxBoolean(the_, text == "true");
      }
      case Kind::kNumber:
        if (!parseXmlNumber(frame.text, &number)) fail("bad number \"" + frame.text + "\"");
        return fxNumber(the_, number);
      case Kind::kDate:
        if (!parseXmlNumber(frame.text, &number)) fail("bad date \"" + frame.text + "\"");
        return fxNewID(the_, fxID(the_, "Date"), {fxNumber(the_, number)});
      case Kind::kString: {
        if (!frame.escaped) return fxString(the_, frame.text);
        std::u16string units;
        if (!decodeXmlEscapes(frame.text, units)) fail("bad escape in a string");
        return fxStringUTF16(the_, units);
      }
      case Kind::kArray:
        if (frame.length) {
          fxSetID(the_, frame.container->get(), fxID(the_, "length"),
                  fxNumber(the_, *frame.length));
        }
        return frame.container->get();
      case Kind::kObject:
        return frame.container->get();
    }
    return fxUndefined(the_);
  }

  // Defines the child's own property; never runs an inherited setter (not even __proto__'s).
  void attach(txSlot container, const Frame& child, txSlot value) {
    if (child.hasIndex) return fxSetAt(the_, container, child.index, value);
    if (child.escaped && !hasSymbolForm(child.escapedName)) {
      return defineBySlot(container, fxStringUTF16(the_, child.escapedName), value);
    }
    txID id =
        fxID(the_, child.escaped ? utf16ToUtf8(child.escapedName).c_str() : child.name.c_str());
    if (fxHasID(the_, container, id)) {
      fxPutID(the_, container, id, value, kAttrNone,
              kAttrReadOnly | kAttrDontEnum | kAttrDontDelete);
    } else {
      fxSetID(the_, container, id, value);
    }
  }

  void defineBySlot(txSlot container, txSlot key, txSlot value) {
    txSlot descriptor = fxNewObject(the_);
    fxSetID(the_, descriptor, fxID(the_, "value"), value);
    for (const char* flag : {"writable", "enumerable", "configurable"}) {
      fxSetID(the_, descriptor, fxID(the_, flag), fxBoolean(the_, true));
    }
    txSlot objectConstructor = fxGetID(the_, fxGlobal(the_), fxID(the_, "Object"));
    fxCallID(the_, objectConstructor, fxID(the_, "defineProperty"), {container, key, descriptor});
  }

  txMachine* the_;
  const XmlGrammarSet& grammars_;
  bool grammarsOnly_;
  std::string path_;
  int firstLine_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::vector<Frame> stack_;
  std::optional<txRemembered> result_;
  std::exception_ptr failure_;
  bool positioned_ = false;  // the pending exception already names its position
};

// A first reading of the text that writes the value as JSON, which the engine's own JSON parser
// then builds in one call instead of one engine call per element and property.
//
// It reads, without expat, the subset of XML that the serializer writes: a root element (after
// nothing), elements with attributes in double quotes, text, the entities &amp; &lt; &gt;
// &quot; &apos; and character references, prefixed namespaces declared on the root, then at most
// white space. Every text it accepts is well-formed XML, and it sees it as expat does; on
// anything else (a declaration, comment, processing instruction, CDATA section, a default
// namespace, a carriage return or tab or line feed inside an attribute value, a byte that is not
// part of a well-formed UTF-8 XML character, a mismatched or missing end tag) it gives up.
//
// Of the values it reads only what JSON says exactly the way the reader above would build it:
// objects (a grammar element only at the root, whose prototype is set afterwards, and without
// declared attributes), arrays without holes or named properties, strings and names without
// escapes, finite numbers, booleans and null. On anything else (undefined, dates, NaN and the
// infinities, nested grammar elements, and every text the reader above would refuse) it gives
// up too. Whenever it gives up, the reader above reads the text: the result, or the error, is
// the reader's own.
class JsonTranscriber {
  struct Open;
  struct Attribute;
  struct Binding;

 public:
  // The buffers of a transcription, kept by the machine from one parse to the next so that their
  // room is reused (a record read makes no allocation for them once they have grown). A parse
  // that begins while they are in use (a grammar's element map may run a getter) has its own.
  struct Room : txMachineState {
    bool inUse = false;
    std::vector<Open> stack;
    std::vector<Attribute> attributes;  // of the start tag being read: the first attributeCount
    std::vector<Binding> bindings;      // the root's namespace declarations: the first bindingCount
    std::string text;                   // character data of the innermost open element
    std::string json;
    void release(txMachine*) override {}
  };

  // `grammars` and `room` must outlive the transcriber; `room` is its own while it lives.
  JsonTranscriber(const XmlGrammarSet& grammars, bool grammarsOnly, Room& room)
      : grammars_(grammars),
        grammarsOnly_(grammarsOnly),
        room_(room),
        stack_(room.stack),
        attributes_(room.attributes),
        bindings_(room.bindings),
        text_(room.text),
        json_(room.json) {
    room_.inUse = true;
    stack_.clear();
    text_.clear();
    json_.clear();
  }
  // Room beyond kRoomKept bytes (a large document's) is given back rather than kept.
  ~JsonTranscriber() {
    constexpr size_t kRoomKept = size_t{1} << 16;
    if (json_.capacity() > kRoomKept) std::string().swap(json_);
    if (text_.capacity() > kRoomKept) std::string().swap(text_);
    room_.inUse = false;
  }
  JsonTranscriber(const JsonTranscriber&) = delete;
  JsonTranscriber& operator=(const JsonTranscriber&) = delete;

  // The value of the text, or nullptr when it is not transcribed.
  txSlot run(txMachine* the, const char* buffer, size_t size) {
    at_ = buffer;
    end_ = buffer + size;
    json_.reserve(size);
    if (!scanDocument()) return nullptr;
    JsString text(json_.c_str());
    JSValueRef value = JSValueMakeFromJSONString(the->context, text.get());
    if (!value) return nullptr;
    if (rootPrototype_) {
      JSObjectSetPrototype(the->context, const_cast<JSObjectRef>(value), rootPrototype_);
    }
    return value;
  }

 private:
  struct Open {
    Kind kind;
    std::string_view tag;  // as written, for the end tag
    uint32_t children = 0;
    std::optional<double> length;  // arrays: the `length` attribute
  };
  struct Attribute {
    std::string_view name;
    std::string value;  // entities replaced
  };
  struct Binding {
    std::string_view prefix;
    std::string uri;
  };

  static bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
  }
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  // Printable ASCII that text holds as it is.
  static bool isPlainText(char c) { return c >= ' ' && c < 0x7F && c != '<' && c != '&' && c != '>'; }

  bool scanDocument() {
    if (at_ == end_ || *at_ != '<') return false;
    do {
      if (at_ == end_) return false;
      if (*at_ == '<') {
        if (!scanTag()) return false;
      } else if (!scanText()) {
        return false;
      }
    } while (!stack_.empty());
    while (at_ < end_ && isSpace(*at_)) ++at_;
    return at_ == end_;
  }

  // A name of ASCII name characters, at most one colon, not at either end.
  bool scanName(std::string_view* name) {
    const char* start = at_;
    if (at_ == end_ || !isNameStart(*at_)) return false;
    while (at_ < end_ && isNameChar(*at_)) ++at_;
    *name = std::string_view(start, static_cast<size_t>(at_ - start));
    size_t colon = name->find(':');
    return colon == std::string_view::npos ||
           (colon + 1 < name->size() && name->find(':', colon + 1) == std::string_view::npos &&
            isNameStart((*name)[colon + 1]));
  }

  // One character reference or entity after '&', appended to `out` as UTF-8.
  bool scanReference(std::string& out) {
    ++at_;
    const char* semicolon = static_cast<const char*>(std::memchr(at_, ';', static_cast<size_t>(end_ - at_)));
    if (!semicolon) return false;
    std::string_view reference(at_, static_cast<size_t>(semicolon - at_));
    at_ = semicolon + 1;
    if (reference == "amp") return out += '&', true;
    if (reference == "lt") return out += '<', true;
    if (reference == "gt") return out += '>', true;
    if (reference == "quot") return out += '"', true;
    if (reference == "apos") return out += '\'', true;
    if (reference.size() < 2 || reference[0] != '#') return false;
    uint32_t code = 0;
    bool hex = reference[1] == 'x';
    std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 6) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    bool xmlChar = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                   (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!xmlChar) return false;
    appendUtf8(out, static_cast<char32_t>(code));
    return true;
  }

  // A well-formed UTF-8 sequence of an XML character other than a control, copied to `out`.
  bool scanCharacter(std::string& out) {
    char32_t code = 0;
    size_t length = decodeUtf8(std::string_view(at_, static_cast<size_t>(end_ - at_)), 0, &code);
    if (length == 0 || code < 0x20 || code == 0xFFFE || code == 0xFFFF) return false;
    out.append(at_, length);
    at_ += length;
    return true;
  }

  bool scanText() {
    if (stack_.empty()) return false;
    // Scalars have no children: the one open scalar is the innermost element.
    std::string& text = text_;
    const size_t start = text.size();
    while (at_ < end_ && *at_ != '<') {
      const char* run = at_;
      while (at_ < end_ && isPlainText(*at_)) ++at_;
      text.append(run, static_cast<size_t>(at_ - run));
      if (at_ == end_ || *at_ == '<') break;
      char c = *at_;
      if (c == '&') {
        if (!scanReference(text)) return false;
      } else if (c == '\t' || c == '\n') {
        text += c;
        ++at_;
      } else if (c == '>' && text.size() - start >= 2 && text.compare(text.size() - 2, 2, "]]") == 0) {
        return false;  // "]]>" may not appear in text
      } else if (!scanCharacter(text)) {
        return false;
      }
    }
    return characters();
  }

  bool scanAttributeValue(std::string& value) {
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    while (at_ < end_ && *at_ != '"') {
      if (*at_ == '<') return false;
      if (*at_ == '&') {
        if (!scanReference(value)) return false;
      } else if (!scanCharacter(value)) {
        return false;  // also a tab or line end, which attribute normalization would change
      }
    }
    if (at_ == end_) return false;
    ++at_;
    return true;
  }

  bool scanTag() {
    ++at_;
    if (at_ < end_ && *at_ == '/') {
      ++at_;
      std::string_view name;
      if (!scanName(&name) || stack_.empty() || name != stack_.back().tag) return false;
      while (at_ < end_ && isSpace(*at_)) ++at_;
      if (at_ == end_ || *at_ != '>') return false;
      ++at_;
      return endElement();
    }
    std::string_view tag;
    if (!scanName(&tag)) return false;
    attributeCount_ = 0;
    for (;;) {
      const char* beforeSpace = at_;
      while (at_ < end_ && isSpace(*at_)) ++at_;
      if (at_ == end_) return false;
      if (*at_ == '>' || *at_ == '/') break;
      if (at_ == beforeSpace) return false;  // attributes are separated by white space
      // Entries are reused from tag to tag, keeping the room of their values.
      if (attributeCount_ == attributes_.size()) attributes_.emplace_back();
      Attribute& attribute = attributes_[attributeCount_];
      attribute.value.clear();
      if (!scanName(&attribute.name)) return false;
      while (at_ < end_ && isSpace(*at_)) ++at_;
      if (at_ == end_ || *at_ != '=') return false;
      ++at_;
      while (at_ < end_ && isSpace(*at_)) ++at_;
      if (!scanAttributeValue(attribute.value)) return false;
      for (size_t i = 0; i < attributeCount_; ++i) {
        if (attributes_[i].name == attribute.name) return false;
      }
      ++attributeCount_;
    }
    bool empty = *at_ == '/';
    if (empty) {
      ++at_;
      if (at_ == end_ || *at_ != '>') return false;
    }
    ++at_;
    if (!startElement(tag)) return false;
    return !empty || endElement();
  }

  // Namespace declarations (only on the root) and the element's namespace, then its value.
  bool startElement(std::string_view tag) {
    if (done_ || stack_.size() >= static_cast<size_t>(kXmlMaxDepth)) return false;
    const Attribute* attributes = attributes_.data();
    for (const Attribute* attribute = attributes; attribute < attributes + attributeCount_; ++attribute) {
      std::string_view name = attribute->name;
      if (name == "xmlns" || name.substr(0, 4) == "xml:" || (name.substr(0, 6) == "xmlns:" && !stack_.empty())) {
        return false;
      }
      if (name.substr(0, 6) == "xmlns:") {
        if (attribute->value.empty() || name.substr(6) == "xml" || name.substr(6) == "xmlns") {
          return false;
        }
        if (bindingCount_ == bindings_.size()) bindings_.emplace_back();
        Binding& binding = bindings_[bindingCount_++];
        binding.prefix = name.substr(6);
        binding.uri.assign(attribute->value);
      } else if (name.find(':') != std::string_view::npos) {
        return false;
      }
    }
    Open open;
    open.tag = tag;
    size_t colon = tag.find(':');
    if (colon == std::string_view::npos) {
      auto entry = std::find_if(std::begin(kVocabulary), std::end(kVocabulary),
                                [&](const Vocabulary& v) { return tag == v.element; });
      if (entry == std::end(kVocabulary)) return false;
      open.kind = entry->kind;
      if (open.kind == Kind::kUndefined || open.kind == Kind::kDate) return false;
    } else {
      std::string_view prefix = tag.substr(0, colon);
      auto bound = bindings_.begin() + static_cast<std::ptrdiff_t>(bindingCount_);
      auto binding = std::find_if(bindings_.begin(), bound,
                                  [&](const Binding& b) { return b.prefix == prefix; });
      if (binding == bound) return false;
      std::string localName(tag.substr(colon + 1));
      txSlot declared = nullptr;
      txSlot prototype = grammars_.find(binding->uri, localName.c_str(), &declared);
      if (declared || (!prototype && grammarsOnly_) || (prototype && !stack_.empty())) return false;
      if (prototype) rootPrototype_ = prototype;
      open.kind = Kind::kObject;
    }
    const std::string* name = nullptr;
    for (const Attribute* attribute = attributes; attribute < attributes + attributeCount_; ++attribute) {
      if (attribute->name == "name") {
        name = &attribute->value;
      } else if (attribute->name == "index" || attribute->name == "escaped") {
        return false;
      } else if (attribute->name == "length" && open.kind == Kind::kArray) {
        double length = 0;
        if (!parseXmlNumber(attribute->value, &length)) return false;
        open.length = length;
      }
    }
    if (!stack_.empty()) {
      Open& parent = stack_.back();
      if (!isContainer(parent.kind) || (parent.kind == Kind::kObject) != (name != nullptr)) {
        return false;
      }
      if (parent.children++ > 0) json_ += ',';
      if (name) {
        appendJsonString(*name);
        json_ += ':';
      }
    }
    if (open.kind == Kind::kObject) json_ += '{';
    if (open.kind == Kind::kArray) json_ += '[';
    stack_.push_back(std::move(open));
    return true;
  }

  // The text just scanned into the open element: kept by scalars, only white space elsewhere.
  bool characters() {
    Open& open = stack_.back();
    bool scalarWithText =
        open.kind == Kind::kBoolean || open.kind == Kind::kNumber || open.kind == Kind::kString;
    if (scalarWithText) return true;
    bool blank = trimXmlSpace(text_).empty();
    text_.clear();
    return blank;
  }

  bool endElement() {
    Open& open = stack_.back();
    switch (open.kind) {
      case Kind::kObject:
        json_ += '}';
        break;
      case Kind::kArray:
        if (open.length && *open.length != open.children) return false;
        json_ += ']';
        break;
      case Kind::kNull:
        json_ += "null";
        break;
      case Kind::kBoolean: {
        std::string_view text = trimXmlSpace(text_);
        if (text != "true" && text != "false") return false;
        json_ += text;
        break;
      }
      case Kind::kNumber: {
        double number = 0;
        if (!parseXmlNumber(text_, &number) || !std::isfinite(number)) return false;
        char digits[32];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        if (error != std::errc()) return false;
        json_.append(digits, end);
        break;
      }
      case Kind::kString:
        appendJsonString(text_);
        break;
      default:
        return false;
    }
    text_.clear();
    stack_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }

  // `text` (UTF-8) as a JSON string.
  void appendJsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    json_ += '"';
    for (size_t i = 0; i < text.size(); ++i) {
      size_t run = i;
      while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && text[i] != '"' &&
             text[i] != '\\') {
        ++i;
      }
      json_.append(text.data() + run, i - run);
      if (i == text.size()) break;
      char c = text[i];
      auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        json_ += '\\';
        json_ += c;
      } else {  // a control character
        json_ += "\\u00";
        json_ += kHex[byte >> 4];
        json_ += kHex[byte & 0xF];
      }
    }
    json_ += '"';
  }

  const XmlGrammarSet& grammars_;
  bool grammarsOnly_;
  Room& room_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::vector<Open>& stack_;
  std::vector<Attribute>& attributes_;
  size_t attributeCount_ = 0;
  std::vector<Binding>& bindings_;
  size_t bindingCount_ = 0;
  std::string& text_;
  std::string& json_;
  txSlot rootPrototype_ = nullptr;
  bool done_ = false;
};

}  // namespace

txSlot fxParseBuffer(txMachine* the, const char* buffer, size_t size, const char* path, int line,
                     int flag, const txSlot* grammars, int grammarCount) {
  if (grammarCount > kMaxGrammars) {
    fxThrowMessage(the, "Error",
                   "XML: " + std::to_string(grammarCount) + " grammars given, at most " +
                       std::to_string(kMaxGrammars) + " can be used");
  }
  if (grammarCount < 0) grammarCount = 0;
  if (flag & ~kXmlKnownFlags) {
    fxThrowMessage(the, "RangeError", "XML: unknown parse flag " + std::to_string(flag));
  }
  XmlGrammarSet grammarSet(the, grammars, grammarCount);
  JsonTranscriber::Room& kept = fxMachineState<JsonTranscriber::Room>(the);
  std::optional<JsonTranscriber::Room> own;
  JsonTranscriber::Room& room = kept.inUse ? own.emplace() : kept;
  if (txSlot value =
          JsonTranscriber(grammarSet, flag & kXmlGrammarsOnly, room).run(the, buffer, size)) {
    return value;
  }
  return XmlReader(the, grammarSet, flag, path, line).run(buffer, size);
}
