// Reading the XML form of xml_format.h with expat. Every failure, of the XML itself or of the
// values it describes, is an Error naming the line and column where it was found.
#include <expat.h>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/utf.h"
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
  return XmlReader(the, grammarSet, flag, path, line).run(buffer, size);
}
