// The skin element `browser` in a real window: where its view sits, as the toolkit lays it out and
// as a snapshot of the window shows it, while the component moves, grows and hides.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "browser/browser_record.h"
#include "browser/tests/test_support.h"
#include "browser/webengine/web_view.h"
#include "runtime/main/script_host.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF;

// A skin whose cutout 1 is 2 pixels high and cutout 3 is 3 pixels wide; the component's page is
// blue to its edges on a black window.
constexpr char kSkinDocument[] = R"XML(<s:window xmlns:s="urn:nuv:skin" width="300" height="200" background="#000000">
  <object name="skins">
    <s:skin name="thin" color="#ff0000">
      <array name="cutouts">
        <s:cutout x="0" y="0" width="3" height="2"/><s:cutout x="3" y="0" width="1" height="2"/>
        <s:cutout x="4" y="0" width="3" height="2"/><s:cutout x="0" y="2" width="3" height="1"/>
        <s:cutout x="3" y="2" width="1" height="1"/><s:cutout x="4" y="2" width="3" height="1"/>
        <s:cutout x="0" y="3" width="3" height="2"/><s:cutout x="3" y="3" width="1" height="2"/>
        <s:cutout x="4" y="3" width="3" height="2"/>
      </array>
    </s:skin>
  </object>
  <array name="components">
    <s:browser id="b" x="10" y="20" width="200" height="100" skin="thin" href="page.html"
      anchor="left top right bottom"/>
  </array>
</s:window>)XML";

constexpr char kPage[] =
    "<!DOCTYPE html><title>blue</title><body style='margin:0;background:#0000ff'></body>";

class Image {
 public:
  explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}

class BrowserComponent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host_ = new ScriptHost({}); }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(openDisplay());
    folder_ = testFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    writeFile(folder_ + "/page.html", kPage);
    writeFile(folder_ + "/window.xml", kSkinDocument);
    run("var root = Nuvin.open('" + folder_ + "/window.xml'); var c = root.getComponent('b');");
    ASSERT_TRUE(waitFor("c.currentURI !== '' && c.data.getDocumentHeight() > 0"));
  }
  void TearDown() override {
    run("if (typeof root !== 'undefined' && root) { var w = root.window; root.unload(); w.close(); } root = c = null;");
  }

  static txSlot run(const std::string& source) {
    try {
      return fxEvaluate(host_->machine(), source, "test");
    } catch (const txException& e) {
      ADD_FAILURE() << source << ": " << host_->describe(e.value());
      return fxUndefined(host_->machine());
    }
  }
  static bool waitFor(const std::string& condition) {
    return fxToBoolean(host_->machine(), run("Nuv.wait(20000, function () { return " + condition + "; })"));
  }

  // The component's view as the toolkit placed it in the window.
  static GtkWidget* view() {
    auto* record = static_cast<BrowserRecord*>(fxGetHostData(host_->machine(), run("c.data")));
    return record && record->webView ? GTK_WIDGET(record->webView->widget()) : nullptr;
  }
  static Rect allocation() {
    GtkAllocation a;
    gtk_widget_get_allocation(view(), &a);
    return {a.x, a.y, a.width, a.height};
  }
  static bool allocatedAt(const Rect& expected) {
    return runUntil([&] { return allocation() == expected; }, 10);
  }

  std::string snapshot() {
    std::string path = folder_ + "/" + std::to_string(++snapshots_) + ".png";
    run("root.window.snapshot('" + path + "')");
    return path;
  }

  std::string folder_;
  int snapshots_ = 0;
  static ScriptHost* host_;
};

ScriptHost* BrowserComponent::host_ = nullptr;

TEST_F(BrowserComponent, ViewCoversTheAreaInsideTheSkinsBorder) {
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(allocatedAt({13, 22, 194, 96})) << allocation();

  // The page is drawn once the engine has painted it.
  ASSERT_TRUE(runUntil([&] { return Image(snapshot()).at(100, 70) == kBlue; }, 10));
  Image image(snapshot());
  ASSERT_TRUE(image.ok());
  struct Point {
    int x, y;
    uint32_t color;
  } points[] = {
      {13, 22, kBlue},   {206, 117, kBlue},  {100, 70, kBlue},   // the page, corner to corner
      {12, 22, kWhite},  {13, 21, kWhite},   {207, 117, kWhite},  // the component's ground around it
      {206, 118, kWhite}, {10, 20, kWhite},  {209, 119, kWhite},
      {9, 20, kBlack},   {210, 119, kBlack}, {100, 150, kBlack},  // the window outside
  };
  for (const Point& p : points) EXPECT_EQ(image.at(p.x, p.y), p.color) << p.x << ", " << p.y;
}

TEST_F(BrowserComponent, ViewFollowsMovesResizesAndVisibility) {
  ASSERT_TRUE(allocatedAt({13, 22, 194, 96})) << allocation();
  // The window grows by 60 x 40: the component, anchored to every edge, grows with it.
  run("root.window.setSize(360, 240)");
  EXPECT_TRUE(allocatedAt({13, 22, 254, 136})) << allocation();
  run("c.moved(5, 7)");
  EXPECT_TRUE(allocatedAt({18, 29, 254, 136})) << allocation();

  run("root.setShown(c, false)");
  EXPECT_FALSE(gtk_widget_get_visible(view()));
  {
    Image image(snapshot());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.at(100, 100), kBlack);  // a hidden component is not drawn at all
  }
  run("root.setShown(c, true)");
  EXPECT_TRUE(gtk_widget_get_visible(view()));
  EXPECT_TRUE(allocatedAt({18, 29, 254, 136})) << allocation();
  ASSERT_TRUE(runUntil([&] { return Image(snapshot()).at(100, 100) == kBlue; }, 10));
}

}  // namespace
