// Random and mutated bytes fed to the readers of the database file (head, index table, free list,
// atom heads, record atoms): every input must end in a value or a clean script exception, never
// a crash or a read outside a block (run under the sanitizer build too). The free list that comes
// out of any input must be sound: ascending, not overlapping, inside the data molecule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime-interface/nuv_engine.h"
#include "runtime/main/script_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Readers driven from script as the database drives them. Each step's outcome is one character,
// "v" a value or "e" an exception: the trailer's steps, the index names and free blocks read, then
// readHead and a record read for each atom of the data molecule. "unsound" marks a free list that
// breaks the file's invariants.
constexpr const char* kReaders = R"JS(
var fuzzCode = xdbAtom.signatureIO.parse;
function fuzzReadFile(thePath) {
	var aDatabase = Object.create(xdb.database);
	xdbAtom.atomFile.open.call(aDatabase, thePath);
	var anOutcome = "";
	function step(theStep) {
		try { theStep(); anOutcome += "v"; } catch (e) { anOutcome += "e"; }
	}
	try {
		aDatabase.indexes = Object.create(xdb.secondaries);
		aDatabase.indexes.items = [];
		aDatabase.indexes.addIndex = function (theName, theFlags) {
			if (typeof theName != "string" || typeof theFlags != "number") throw new Error("bad call");
			this.items.push(theName);
		};
		aDatabase.free = new xdb.Freelist();
		step(function () { aDatabase.dataSize = aDatabase.readMolecule(fuzzCode("DAT*")); });
		if (aDatabase.dataSize === undefined) return anOutcome;
		step(function () { aDatabase.setOffset(aDatabase.dataSize); aDatabase.readDatabase(aDatabase); });
		step(function () { aDatabase.indexes.readIndexes(aDatabase); });
		step(function () { aDatabase.free.readFreelist(aDatabase); });
		var anEnd = 8, aBlocks = [];
		for (var aBlock = aDatabase.free.first; aBlock; aBlock = aBlock.next) {
			if (aBlock.offset < anEnd || aBlock.size < 8 || aBlock.getEndOffset() > aDatabase.dataSize ||
				(aBlock.next && aBlock.next.previous !== aBlock) || aBlocks.length > 1e6)
				return anOutcome + " unsound free list";
			anEnd = aBlock.getEndOffset();
			aBlocks.push(aBlock.offset + ":" + aBlock.size);
		}
		anOutcome += " " + aDatabase.indexes.items.join(",") + " " + aBlocks.join(",") + " ";
		// Scan the data molecule atom by atom, as a rebuild does, reading every record.
		for (var anOffset = 8, aSteps = 0; anOffset < aDatabase.dataSize && aSteps < 64; aSteps++) {
			var aHead;
			try { aHead = aDatabase.readHead(anOffset); } catch (e) { anOutcome += "e"; break; }
			step(function () {
				aDatabase.setOffset(anOffset);
				var aLoaded = new xdbAtom.AtomFromFile(aDatabase);
				var aRecord = aLoaded.getType() == fuzzCode("XML@") ? new xdb.XmlAtom() : new xdb.RawAtom();
				aRecord.swap(aLoaded);
				aRecord.makeObject(aDatabase);
			});
			anOffset += aHead.size;
		}
		return anOutcome;
	} finally {
		xdbAtom.atomFile.close.call(aDatabase);
	}
}
)JS";

void appendWord(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}
void appendText(Bytes& bytes, const char* text, bool nul = false) {
  for (const char* c = text; *c; ++c) bytes.push_back(static_cast<uint8_t>(*c));
  if (nul) bytes.push_back(0);
}

// A sound file: two records and a free block in the data molecule, a head, two index
// descriptions and a free list.
Bytes soundFile() {
  Bytes file;
  appendWord(file, 8 + 17 + 24 + 20);
  appendText(file, "DAT*");
  appendWord(file, 17);
  appendText(file, "RAW@");
  appendWord(file, 1);
  appendText(file, "hello");
  appendWord(file, 24);
  appendText(file, "@@@@");
  file.resize(file.size() + 16, 0xEE);
  appendWord(file, 20);
  appendText(file, "RAW@");
  appendWord(file, 2);
  appendText(file, "12345678");
  appendWord(file, 16);
  appendText(file, "XDB@");
  appendWord(file, 4);
  appendWord(file, 3);
  appendWord(file, 8 + 22 + 19);
  appendText(file, "2DX*");
  appendWord(file, 22);
  appendText(file, "2DX@");
  appendWord(file, 0);
  appendWord(file, 64);
  appendText(file, "title", true);
  appendWord(file, 19);
  appendText(file, "2DX@");
  appendWord(file, 64);
  appendWord(file, 4);
  appendText(file, "ye", true);
  appendWord(file, 16);
  appendText(file, "FRL@");
  appendWord(file, 25);
  appendWord(file, 24);
  return file;
}

class DatabaseFileFuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new ScriptHost({});
    fxEvaluate(host_->machine(), kReaders, "fuzz-readers.js");
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    path_ = ::testing::TempDir() + "database-file-fuzz-" + std::to_string(::getpid()) + ".xdb";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Runs the readers over `bytes`; returns their outcome, or "exception: ..." when the readers
  // themselves ended in an exception (the atom file could not even be opened, for example).
  std::string readFile(const Bytes& bytes) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    txMachine* the = host_->machine();
    try {
      txSlot result = fxCall(the, fxGetID(the, fxGlobal(the), fxID(the, "fuzzReadFile")), fxGlobal(the),
                             {fxString(the, path_)});
      return fxToString(the, result);
    } catch (const txException& e) {
      return "exception: " + host_->describe(e.value());
    }
  }

  static ScriptHost* host_;
  std::string path_;
};

ScriptHost* DatabaseFileFuzz::host_ = nullptr;

TEST_F(DatabaseFileFuzz, SoundFileReadsWhole) {
  // readMolecule, head, index table, free list; what they read; then the three atoms of the data
  // molecule read as records (a raw record's makeObject takes any block, the free atom's too).
  EXPECT_EQ(readFile(soundFile()), "vvvv title,ye 25:24 vvv");
}

TEST_F(DatabaseFileFuzz, MutatedFilesEndInValuesOrExceptions) {
  const Bytes sound = soundFile();
  const uint32_t interesting[] = {0, 1, 7, 8, 11, 12, 16, 17, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                  static_cast<uint32_t>(sound.size()),
                                  static_cast<uint32_t>(sound.size() + 1)};
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = sound;
    int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
      switch (random() % 4) {
        case 0:  // a random byte
          bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
          break;
        case 1: {  // an interesting big-endian word at a word-aligned or any offset
          size_t at = random() % (bytes.size() - 3);
          if (random() % 2) at &= ~size_t{3};
          uint32_t value = interesting[random() % std::size(interesting)];
          for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
          break;
        }
        case 2:  // cut short
          bytes.resize(8 + random() % (bytes.size() - 8));
          break;
        default:  // garbage appended
          for (int k = static_cast<int>(random() % 24); k > 0; --k) bytes.push_back(static_cast<uint8_t>(random()));
          break;
      }
      if (bytes.size() < 12) bytes.resize(12, 0);
    }
    std::string outcome = readFile(bytes);
    ASSERT_EQ(outcome.find("unsound"), std::string::npos) << "round " << round << ": " << outcome;
    ASSERT_EQ(outcome.find("exception"), std::string::npos) << "round " << round << ": " << outcome;
  }
}

TEST_F(DatabaseFileFuzz, RandomFilesEndInValuesOrExceptions) {
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    Bytes bytes(8 + random() % 200);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // A valid data molecule header half of the time, so that the trailer readers are reached.
    if (round % 2 == 0) {
      uint32_t dataSize = 8 + static_cast<uint32_t>(random() % (bytes.size() - 7));
      const uint8_t header[8] = {static_cast<uint8_t>(dataSize >> 24), static_cast<uint8_t>(dataSize >> 16),
                                 static_cast<uint8_t>(dataSize >> 8), static_cast<uint8_t>(dataSize),
                                 'D', 'A', 'T', '*'};
      std::copy(std::begin(header), std::end(header), bytes.begin());
    }
    std::string outcome = readFile(bytes);
    ASSERT_EQ(outcome.find("unsound"), std::string::npos) << "round " << round << ": " << outcome;
    ASSERT_EQ(outcome.find("exception"), std::string::npos) << "round " << round << ": " << outcome;
  }
}

}  // namespace
