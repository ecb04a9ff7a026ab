// fxSerializeBuffer and fxParseBuffer as the database calls them, and the parser fed random and
// mutated bytes: every input ends in a value or a clean script exception.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime-interface/nuv_engine.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"

namespace {

// Fixture giving each test a new machine with XML defined and a global `library` grammar that maps
// the element `book` in namespace urn:example:library to Book.prototype, whose `key` returns the
// title.
class XmlTest : public ::testing::Test {
 protected:
  // machine_ is declared before the_, so it is built first and machine_.get() already holds the
  // new machine when the_ is set.
  XmlTest() : machine_(fxCreateMachine()), the_(machine_.get()) {
    defineXml(the_);
    fxEvaluate(
        the_,
        "function Book(title) { this.title = title; }\n"
        "Book.prototype.key = function () { return this.title; };\n"
        "var library = new XML.Grammar('urn:example:library').add('book', Book.prototype);\n",
        "setup.js");
  }

  txSlot evaluate(const std::string& source) { return fxEvaluate(the_, source, "test.js"); }

  // The null-buffer call measures, and fxSerializeBuffer keeps that text for this value, so the
  // writing call right after it copies the kept text into a string of exactly the measured size.
  std::string serialize(txSlot value) {
    std::string text(fxSerializeBuffer(the_, value, nullptr, 0), '\0');
    fxSerializeBuffer(the_, value, text.data(), text.size());
    return text;
  }

  txSlot parse(const std::string& text, int flag = 0) {
    txSlot grammar = evaluate("library");
    return fxParseBuffer(the_, text.data(), text.size(), "", 1, flag, &grammar, 1);
  }

  // Reads the thrown value's `message` property, as the engine gives it.
  std::string messageOf(const txException& e) {
    return fxToString(the_, fxGetID(the_, e.value(), fxID(the_, "message")));
  }

  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_;
  txMachine* the_;
};

// The call at the first EXPECT follows a measuring call and uses its kept text; that call clears
// it, so the capacity-0 and half-capacity calls serialize again and must still agree on the count.
TEST_F(XmlTest, MeasuringCallCountsExactlyTheBytesWritten) {
  const char* values[] = {
      "undefined",
      "''",
      "'é😀\\u0001\\ud800 <&>'",
      "[1, , 3, function () {}]",
      "({ title: 'Dune', year: 1965, added: new Date(0), nested: { list: [null, true, -0] } })",
      "({ shelf: [new Book('Emma'), new Book('Dune')], '\\ud800 name': 1 })",
  };
  for (const char* source : values) {
    SCOPED_TRACE(source);
    // The parentheses make an object literal such as `{ title: ... }` an expression instead of a
    // block.
    txSlot value = evaluate(std::string("(") + source + ")");
    size_t measured = fxSerializeBuffer(the_, value, nullptr, 0);
    // The eight '#' after the measured bytes reveal any write past the given capacity.
    std::string buffer(measured + 8, '#');
    EXPECT_EQ(fxSerializeBuffer(the_, value, buffer.data(), measured), measured);
    EXPECT_EQ(buffer.substr(measured), "########") << "nothing written past the count";
    std::string whole = buffer.substr(0, measured);
    EXPECT_EQ(fxSerializeBuffer(the_, value, whole.data(), 0), measured) << "capacity 0";

    std::string shorter(measured, '#');
    // With capacity N/2 only the first N/2 bytes are copied; for N = 11, 5 bytes must match and
    // the last 6 must stay '#'.
    EXPECT_EQ(fxSerializeBuffer(the_, value, shorter.data(), measured / 2), measured);
    EXPECT_EQ(shorter.substr(0, measured / 2), whole.substr(0, measured / 2));
    EXPECT_EQ(shorter.substr(measured / 2), std::string(measured - measured / 2, '#'));
  }
}

// The serialized Book is an n1:book element with xmlns:n1 on the root; parsing with flag 1 must
// give an object whose `key` method answers "Dune".
TEST_F(XmlTest, RebuildsRegisteredPrototypesForTheDatabase) {
  std::string text = serialize(evaluate("new Book('Dune')"));
  txSlot book = parse(text, 1);
  EXPECT_EQ(fxToString(the_, fxCallID(the_, book, fxID(the_, "key"), {})), "Dune");
}

TEST_F(XmlTest, ErrorsNameThePathAndCountLinesFromTheFirstLineGiven) {
  std::string text = "<object>\n<number name='n'>x</number></object>";
  try {
    fxParseBuffer(the_, text.data(), text.size(), "records.xdb", 10, 0, nullptr, 0);
    FAIL() << "no exception";
  } catch (const txException& e) {
    EXPECT_EQ(messageOf(e),
              "XML parse error in records.xdb at line 11, column 19: bad number \"x\"");
  }
}

TEST_F(XmlTest, MoreThanEightGrammarsAreRefusedRatherThanIgnored) {
  // The message below expects 9 and 8, so this holds kMaxGrammars + 1 copies of the same grammar
  // with kMaxGrammars at 8; the parse must throw, not drop the extra.
  std::vector<txSlot> grammars(kMaxGrammars + 1, evaluate("library"));
  std::string text = serialize(evaluate("new Book('Dune')"));
  try {
    fxParseBuffer(the_, text.data(), text.size(), "", 1, 0, grammars.data(),
                  static_cast<int>(grammars.size()));
    FAIL() << "no exception";
  } catch (const txException& e) {
    EXPECT_EQ(messageOf(e), "XML: 9 grammars given, at most 8 can be used");
  }
}

// Mutations of valid documents, with pieces of the format spliced in so that the parser gets
// past well-formedness and into the values often.
class XmlFuzzTest : public XmlTest {
 protected:
  std::string mutate(std::string text) {
    static const char* kPieces[] = {"<",
                                    ">",
                                    "/>",
                                    "</",
                                    "\"",
                                    "&",
                                    "&amp;",
                                    "&#xD;",
                                    "&#0;",
                                    "\\",
                                    "\\u",
                                    "\\uD800",
                                    "<array>",
                                    "</array>",
                                    "<object>",
                                    "</object>",
                                    "<string>",
                                    "<number>",
                                    "<date>",
                                    "<null/>",
                                    " name=\"__proto__\"",
                                    " name=\"length\"",
                                    " index=\"4294967294\"",
                                    " index=\"7\"",
                                    " length=\"4294967295\"",
                                    " escaped=\"1\"",
                                    " xmlns:n1=\"urn:example:library\"",
                                    "<n1:book>",
                                    "</n1:book>",
                                    "<!DOCTYPE a>",
                                    "<![CDATA[",
                                    "]]>",
                                    "<?pi?>",
                                    "<!--",
                                    "-->",
                                    "NaN",
                                    "-0",
                                    "1e999",
                                    "\xC3\xA9",
                                    "\xF0\x9F\x98\x80",
                                    "\xFF",
                                    "\xED\xA0\x80",
                                    "\0"};
    // A quarter of the time this gives 2 + (0..2) edits, so 2 to 4; otherwise one.
    int edits = random_() % 4 == 0 ? 2 + static_cast<int>(random_() % 3) : 1;
    for (int i = 0; i < edits; ++i) {
      // `at` ranges over 0..size, so an insertion may append at the end.
      size_t at = text.empty() ? 0 : random_() % (text.size() + 1);
      switch (random_() % 6) {
        case 0:
          // `at` may equal size, where there is no byte to overwrite.
          if (!text.empty() && at < text.size()) text[at] = static_cast<char>(random_());
          break;
        case 1:
          text.insert(at, kPieces[random_() % std::size(kPieces)]);
          break;
        case 2:
          // std::string::erase clips the count at the end; `at` never exceeds size, so this cannot
          // throw.
          text.erase(at, random_() % 16);
          break;
        case 3:
          text.resize(at);
          break;
        case 4: {
          size_t from = text.empty() ? 0 : random_() % text.size();
          // Copies up to 31 bytes of the text into itself; substr clips at the end, and an empty
          // text copies nothing.
          text.insert(at, text.substr(from, random_() % 32));
          break;
        }
        default:
          // A run of 1 to 8 copies of one random byte.
          text.insert(at, std::string(1 + random_() % 8, static_cast<char>(random_())));
          break;
      }
    }
    return text;
  }

  std::string randomBytes() {
    // 0 to 63 bytes, so an empty input is tried as well.
    std::string text(random_() % 64, '\0');
    for (char& c : text) c = static_cast<char>(random_());
    return text;
  }

  // Parses `text`; a value must serialize to text that parses to a value with the same text.
  void check(const std::string& text) {
    txSlot value = nullptr;
    // Both flag values are tried on the same kinds of input.
    int flag = static_cast<int>(random_() % 2);
    try {
      value = parse(text, flag);
    } catch (const txException& e) {
      // Any thrown value must be an Error instance, subclasses included; anything else fails
      // fatally and prints the thrown value.
      ASSERT_TRUE(
          fxIsInstanceOf(the_, e.value(), fxGetID(the_, fxGlobal(the_), fxID(the_, "Error"))))
          << fxToString(the_, e.value());
      return;
    }
    ++parsed_;
    std::string first = serialize(value);
    // A mutated input need not match its own output, but that output must be a fixed point:
    // parsing and serializing it again gives the same text.
    std::string second = serialize(parse(first, flag));
    ASSERT_EQ(first, second) << "input: " << text;
  }

  // A fixed seed makes every run try the same inputs, so a failing round can be reproduced.
  std::mt19937 random_{20240517};
  int parsed_ = 0;
};

TEST_F(XmlFuzzTest, RandomAndMutatedBytesEndInAValueOrAnError) {
  const char* seeds[] = {
      "({ title: 'Dune', tags: ['a', , 'c'], added: new Date(5), n: -0, x: NaN, u: undefined })",
      "({ shelf: [new Book('Emma'), { inner: new Book('\\u0001\\ud800') }], '': null })",
      "[[[[[1]]]], { 'a b': '<&>\\r\\n\\t\\\\' }, 'é😀']",
  };
  std::vector<std::string> corpus;
  for (const char* seed : seeds)
    corpus.push_back(serialize(evaluate(std::string("(") + seed + ")")));
  constexpr int kRounds = 20000;
  for (int round = 0; round < kRounds; ++round) {
    // Every tenth round is raw random bytes; the others mutate the serialized form of one seed.
    std::string text = round % 10 == 0 ? randomBytes() : mutate(corpus[random_() % corpus.size()]);
    // Stops the test at the first round whose check failed fatally.
    ASSERT_NO_FATAL_FAILURE(check(text)) << "round " << round;
  }
  // Not a bound to meet: a sign that the mutations still reach the value-building code.
  EXPECT_GT(parsed_, kRounds / 50);
  RecordProperty("parsed", parsed_);
}

}  // namespace
