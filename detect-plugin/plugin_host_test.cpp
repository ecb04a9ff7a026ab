// A browser stand-in: loads npvrddetect.so with dlopen, fills its tables, creates instances,
// sends windows and streams, and checks each answer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "detect-plugin/detect_instance.h"
#include "detect-plugin/np_types.h"

namespace {

// When set, the next nothrow allocation anywhere in the process fails.
bool failNextNothrowAllocation = false;

}  // namespace

// Replaces the allocation function the plug-in creates its instance objects with, so that the
// test can make it fail. The test program exports it (ENABLE_EXPORTS), so the plug-in binds to it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The flag is checked and cleared before allocating, so each setting fails exactly one request.
  // The test arms it just before one newInstance call, and any other nothrow allocation made in
  // between would take the failure instead.
  if (failNextNothrowAllocation) {
    failNextNothrowAllocation = false;
    return nullptr;
  }
  // Otherwise this defers to the throwing form and turns std::bad_alloc into the null result that
  // the nothrow form must give on failure.
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

char kMimeType[] = "application/vnd.morvath.dux.vrdPlugin";
// The rows below hold every result as std::int64_t. -1 is a value none of the functions with a
// result is expected to give here, so it marks the functions that return void.
constexpr std::int64_t kNothing = -1;  // what a function without a result "returns" here

// The browser's table: the header the plug-in reads, then the browser's functions.
struct BrowserTable {
  // NP_Initialize receives the address of this member, with a size that counts the trailing slots
  // as well as the header.
  BrowserFunctionTable header;
  // These stay zeroed and the plug-in calls none of them. They only make the table as large as its
  // size field claims.
  void* functions[42];
};

// Entry points are resolved by name once per suite, and each stays null until SetUpTestSuite binds
// it.
struct Plugin {
  void* library = nullptr;
  NPError (*getEntryPoints)(PluginFunctionTable*) = nullptr;
  NPError (*initialize)(BrowserFunctionTable*) = nullptr;
  NPError (*shutdown)() = nullptr;
  const char* (*mimeDescription)() = nullptr;
};

class PluginHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here rather than
    // during a test. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    plugin_.library = ::dlopen(NPVRDDETECT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin_.library, nullptr) << ::dlerror();
    // Casts dlsym's void* to the exact pointer type of the member being filled, deduced from the
    // reference. A missing symbol fails the assertion with its name.
    const auto bind = [](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          ::dlsym(plugin_.library, name));
      ASSERT_NE(function, nullptr) << name;
    };
    bind(plugin_.getEntryPoints, "NP_GetEntryPoints");
    bind(plugin_.initialize, "NP_Initialize");
    bind(plugin_.shutdown, "NP_Shutdown");
    bind(plugin_.mimeDescription, "NP_GetMIMEDescription");
  }
  static void TearDownTestSuite() { ::dlclose(plugin_.library); }

  // Every test starts from an initialized plug-in and a freshly filled table, and TearDown shuts
  // it down, so NP_Initialize and NP_Shutdown run once per test, in that order.
  void SetUp() override {
    BrowserTable browser{};
    // Major 0, minor 0x13, and the size of the whole table including its 42 slots.
    browser.header = {sizeof browser, 0x0013};
    ASSERT_EQ(plugin_.initialize(&browser.header), kNPErrNone);
    // The plug-in reads size before writing. The table is value-initialized, so any slot it leaves
    // unfilled stays null.
    functions_.size = sizeof functions_;
    ASSERT_EQ(plugin_.getEntryPoints(&functions_), kNPErrNone);
  }
  void TearDown() override { EXPECT_EQ(plugin_.shutdown(), kNPErrNone); }

  // Gives the browser's `instance` its instance object.
  void create(NPP_t& instance) {
    // pdata and ndata are zeroed first, so a null pdata after a failed call means the plug-in
    // stored nothing.
    instance = {};
    EXPECT_EQ(functions_.newInstance(kMimeType, &instance, 1, 0, nullptr, nullptr, nullptr),
              kNPErrNone);
  }

  static DetectInstance* objectOf(const NPP_t& instance) {
    return static_cast<DetectInstance*>(instance.pdata);
  }

  // Shared by every test because the library is loaded once per suite, while functions_ is
  // refilled for each test.
  static Plugin plugin_;
  PluginFunctionTable functions_{};
};

Plugin PluginHostTest::plugin_;

TEST_F(PluginHostTest, InitializeChecksVersionBeforeSize) {
  // A null table is refused before anything is read from it.
  EXPECT_EQ(plugin_.initialize(nullptr), kNPErrInvalidFunctionTable);
  // Each row sets a version and a size together. The first row has both wrong and expects the
  // version error, so the version is checked first. The rows expect any minor version with major
  // 0, and a size of at least 172 bytes: 171 and 0 are refused, while 172 is accepted.
  const struct {
    std::uint16_t version;
    std::uint16_t size;
    NPError expected;
  } cases[] = {
      {0x0100, 171, kNPErrIncompatibleVersion},  // both wrong: the version is reported
      {0x0100, 400, kNPErrIncompatibleVersion},
      {0xFF13, 400, kNPErrIncompatibleVersion},
      {0x00FF, 171, kNPErrInvalidFunctionTable},
      {0x0013, 0, kNPErrInvalidFunctionTable},
      {0x0013, 172, kNPErrNone},
      {0x0000, sizeof(BrowserTable), kNPErrNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", size " << c.size);
    BrowserTable browser{};
    browser.header = {c.size, c.version};
    EXPECT_EQ(plugin_.initialize(&browser.header), c.expected);
  }
}

TEST_F(PluginHostTest, GetEntryPointsFillsTheInstanceSlots) {
  EXPECT_EQ(plugin_.getEntryPoints(nullptr), kNPErrInvalidFunctionTable);

  int javaClass = 0;
  PluginFunctionTable table{};
  table.size = sizeof table;
  table.version = 0x1234;
  table.javaClass = &javaClass;
  ASSERT_EQ(plugin_.getEntryPoints(&table), kNPErrNone);
  EXPECT_EQ(table.size, sizeof table);
  // The plug-in overwrites version with its own 0x0010, but leaves size and javaClass as the
  // browser set them.
  EXPECT_EQ(table.version, 16) << "major 0, minor 16";
  EXPECT_EQ(table.javaClass, &javaClass);
  // The fold over && is true only if every listed slot is non-null. javaClass is deliberately not
  // in the list.
  const auto allSet = [](auto... slots) { return ((slots != nullptr) && ...); };
  EXPECT_TRUE(allSet(table.newInstance, table.destroy, table.setwindow, table.newstream,
                     table.destroystream, table.asfile, table.writeready, table.write, table.print,
                     table.event, table.urlnotify, table.getvalue, table.setvalue));

  // A table too small for the slots is refused before anything is written into it.
  for (const std::uint16_t size : {std::uint16_t{4}, std::uint16_t{sizeof table - 1}}) {
    PluginFunctionTable small{};
    small.size = size;
    small.version = 0x1234;
    EXPECT_EQ(plugin_.getEntryPoints(&small), kNPErrInvalidFunctionTable);
    // Both the version field and the first slot keep their earlier values, which shows that the
    // refusal comes before any write.
    EXPECT_EQ(small.version, 0x1234);
    EXPECT_EQ(small.newInstance, nullptr);
  }
}

TEST_F(PluginHostTest, ShutdownAndMimeDescription) {
  // Called here once more before TearDown calls it again, so a second shutdown without an
  // initialize in between is expected to succeed too.
  EXPECT_EQ(plugin_.shutdown(), kNPErrNone);
  ASSERT_NE(plugin_.mimeDescription(), nullptr);
  EXPECT_STREQ(plugin_.mimeDescription(), "");
}

TEST_F(PluginHostTest, NewAndDestroyOwnTheInstanceObject) {
  EXPECT_EQ(functions_.newInstance(kMimeType, nullptr, 1, 0, nullptr, nullptr, nullptr),
            kNPErrInvalidInstance);

  NPP_t instance;
  create(instance);
  const DetectInstance* object = objectOf(instance);
  ASSERT_NE(object, nullptr);
  // The instance object keeps a pointer back to the browser's record it was created for.
  EXPECT_EQ(object->instance(), &instance);
  EXPECT_FALSE(object->isAttached());
  EXPECT_EQ(object->window(), nullptr);

  EXPECT_EQ(functions_.destroy(nullptr, nullptr), kNPErrInvalidInstance);
  EXPECT_EQ(functions_.destroy(&instance, nullptr), kNPErrNone);
  EXPECT_EQ(instance.pdata, nullptr) << "no pointer to the freed object stays behind";
  // Destroy on a record whose pdata is null still returns kNPErrNone, so a repeated destroy is
  // accepted.
  EXPECT_EQ(functions_.destroy(&instance, nullptr), kNPErrNone) << "no instance object";

  NPP_t starved{};
  // Arms the failure for the allocation newInstance makes. The flag is cleared again afterwards in
  // case the call made no nothrow allocation.
  failNextNothrowAllocation = true;
  EXPECT_EQ(functions_.newInstance(kMimeType, &starved, 1, 0, nullptr, nullptr, nullptr),
            kNPErrOutOfMemory);
  failNextNothrowAllocation = false;
  // After the failure pdata stays as zeroed, so a later destroy on this record would find no
  // object.
  EXPECT_EQ(starved.pdata, nullptr);
}

TEST_F(PluginHostTest, InstanceFunctionsAnswerWithAndWithoutInstanceAndObject) {
  int windowHandle = 0;
  NPWindow window{};
  window.window = &windowHandle;
  // An opaque NPStream is only passed through, so any non-null address will do, and this buffer
  // provides one.
  char stream[16] = {};  // the plug-in never reads streams
  auto* const aStream = reinterpret_cast<NPStream*>(stream);
  char data[32] = {};

  // For each function, a row gives the expected result with a null NPP, with a record whose pdata
  // is null, and with a record owning an object. Here 2 is kNPErrInvalidInstance, 1 is
  // kNPErrGeneric and 0 is kNPErrNone. std::function widens every result, whether 16 or 32 bits,
  // to std::int64_t so that all results share a column.
  const struct Row {
    const char* function;
    std::function<std::int64_t(NPP)> call;
    std::int64_t noInstance;
    std::int64_t noObject;
    std::int64_t withObject;
  } rows[] = {
      {"setwindow", [&](NPP i) { return functions_.setwindow(i, &window); }, 2, 1, 0},
      {"setwindow without a window record", [&](NPP i) { return functions_.setwindow(i, nullptr); },
       2, 1, 1},
      {"newstream",
       [&](NPP i) {
         std::uint16_t streamType = 1;
         return functions_.newstream(i, kMimeType, aStream, 0, &streamType);
       },
       2, 1, 0},
      {"destroystream", [&](NPP i) { return functions_.destroystream(i, aStream, 0); }, 2, 1, 0},
      {"asfile",
       [&](NPP i) {
         functions_.asfile(i, aStream, "/tmp/file");
         return kNothing;
       },
       kNothing, kNothing, kNothing},
      {"writeready", [&](NPP i) { return functions_.writeready(i, aStream); }, 0x0FFFFFFF,
       0x0FFFFFFF, 0x0FFFFFFF},
      {"write", [&](NPP i) { return functions_.write(i, aStream, 100, 1234, data); }, 1234, 1234,
       1234},
      {"write of nothing", [&](NPP i) { return functions_.write(i, aStream, 0, 0, data); }, 0, 0,
       0},
      {"print",
       [&](NPP i) {
         functions_.print(i, nullptr);
         return kNothing;
       },
       kNothing, kNothing, kNothing},
      {"event", [&](NPP i) { return functions_.event(i, data); }, 0, 0, 0},
      {"urlnotify",
       [&](NPP i) {
         functions_.urlnotify(i, "https://example.invalid/", 0, data);
         return kNothing;
       },
       kNothing, kNothing, kNothing},
      {"getvalue",
       [&](NPP i) {
         // 0x5A5A is a marker value: the plug-in answers no variable, so with an object present it
         // must neither fail nor write to value.
         int value = 0x5A5A;
         const NPError result = functions_.getvalue(i, 1, &value);
         EXPECT_EQ(value, 0x5A5A) << "the value is left untouched";
         return result;
       },
       2, 1, 0},
      {"setvalue",
       [&](NPP i) {
         int value = 7;
         return functions_.setvalue(i, 1, &value);
       },
       2, 1, 0},
  };
  // Each row runs against a fresh instance, created after the null and bare calls and destroyed at
  // the end, so no row sees state left by another.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.function);
    EXPECT_EQ(row.call(nullptr), row.noInstance) << "no instance";
    NPP_t bare{};
    EXPECT_EQ(row.call(&bare), row.noObject) << "no instance object";
    NPP_t instance;
    create(instance);
    EXPECT_EQ(row.call(&instance), row.withObject) << "with its instance object";
    // The call must leave the object in place, or the destroy below would have nothing to free.
    EXPECT_NE(instance.pdata, nullptr);
    EXPECT_EQ(functions_.destroy(&instance, nullptr), kNPErrNone);
  }
}

TEST_F(PluginHostTest, SetwindowAttachesToTheFirstNativeWindowOnly) {
  int first = 0;
  int second = 0;
  NPWindow noHandle{};
  NPWindow firstWindow{};
  firstWindow.window = &first;
  NPWindow secondWindow{};
  secondWindow.window = &second;

  // The steps run in order on one instance, and each gives the result it expects and the
  // attachment and handle it leaves behind. The first non-null handle attaches. Later handles, and
  // records without a handle, leave the attachment as it is. A missing record is a generic error
  // that changes nothing.
  const struct Step {
    const char* what;
    NPWindow* window;
    NPError result;
    bool attached;
    void* handle;
  } steps[] = {
      {"no record", nullptr, kNPErrGeneric, false, nullptr},
      {"a record without a native window", &noHandle, kNPErrNone, false, nullptr},
      {"the first native window", &firstWindow, kNPErrNone, true, &first},
      {"another native window", &secondWindow, kNPErrNone, true, &first},
      {"a record without a native window when attached", &noHandle, kNPErrNone, true, &first},
  };
  NPP_t instance;
  create(instance);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(functions_.setwindow(&instance, step.window), step.result);
    const PluginInstance* object = objectOf(instance);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->isAttached(), step.attached);
    EXPECT_EQ(objectOf(instance)->window(), step.handle);
  }
  EXPECT_EQ(functions_.destroy(&instance, nullptr), kNPErrNone);
  // destroy nulled pdata, so setwindow now takes the no-object path and reports kNPErrGeneric.
  EXPECT_EQ(functions_.setwindow(&instance, &firstWindow), kNPErrGeneric)
      << "after destroy the instance has no object";
}

}  // namespace
