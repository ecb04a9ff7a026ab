// Runtime windows as an extension uses them (runtime-interface/nuv_runtime.h) and what they show
// in snapshots. Needs a display: runs under xvfb-run.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "runtime-interface/nuv_engine.h"
#include "runtime-interface/nuv_runtime.h"
#include "runtime/engine/machine.h"
#include "runtime/globals/globals.h"
#include "runtime/window/window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00C000;

// A snapshot read back: pixels as 0xRRGGBB.
class Image {
 public:
  explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  uint32_t at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
};

// A native view: a drawing area filled with one colour, as an extension would place one.
gboolean paintGreen(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0xC0 / 255.0, 0);
  cairo_paint(cr);
  return TRUE;
}

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : machine_(fxCreateMachine()), the_(machine_.get()) {
    defineRuntimeGlobals(the_, {});
    folder_ = ::testing::TempDir() + "nuv-window-test-" + std::to_string(::getpid());
    run("FileSystem.makeDirectory('" + folder_ + "')");
  }
  ~WindowTest() override { nuvWindowCloseAll(the_); }

  txSlot run(const std::string& source) { return fxEvaluate(the_, source, "test.js"); }

  // The window of a script variable, as an extension finds it.
  NuvWindow* windowOf(const char* variable) {
    return NuvWindowFromHostData(fxGetHostData(the_, run(variable)));
  }

  std::string snapshot(const char* variable) {
    const std::string path = folder_ + "/" + std::to_string(++snapshots_) + ".png";
    run(std::string(variable) + ".snapshot('" + path + "')");
    return path;
  }

  void paintAll(const char* variable, uint32_t color) {
    run(std::string(variable) + ".paintRectangle(0, 0, " + variable + ".width, " + variable +
        ".height, " + std::to_string(color) + ")");
  }

  // Runs the main loop until `condition` (script text) holds; false after five seconds.
  bool waitFor(const std::string& condition) {
    return fxToBoolean(the_, run("Nuv.wait(5000, function () { return " + condition + "; })"));
  }

  std::unique_ptr<txMachine, void (*)(txMachine*)> machine_;
  txMachine* the_;
  std::string folder_;
  int snapshots_ = 0;
};

TEST_F(WindowTest, PaintedRectanglesShowInSnapshots) {
  run("var w = new Nuv.Window({width: 120, height: 80, background: 0}); w.show();"
      "w.paintRectangle(10, 10, 50, 30, Color.white);"
      "w.paintRectangle(100, 60, 1000, 1000, 0xFF0000);"  // clipped to the window
      "w.paintRectangle(-5, -5, 10, 10, 0x00C000);");
  Image image(snapshot("w"));
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image.width(), 120);
  ASSERT_EQ(image.height(), 80);
  struct Point {
    int x, y;
    uint32_t color;
  };
  const Point points[] = {
      {10, 10, kWhite}, {59, 39, kWhite}, {35, 25, kWhite},  // corners and middle
      {9, 10, 0},       {60, 39, 0},      {59, 40, 0},       // just outside
      {100, 60, kRed},  {119, 79, kRed},  {99, 60, 0},       // the clipped one
      {0, 0, kGreen},   {4, 4, kGreen},   {5, 5, 0},         // the one from off the window
  };
  for (const Point& p : points) {
    EXPECT_EQ(image.at(p.x, p.y), p.color) << p.x << ", " << p.y;
  }
}

TEST_F(WindowTest, ExclusionAreasAreNeverPaintedOver) {
  run("var w = new Nuv.Window({width: 200, height: 100}); w.show();");
  NuvWindow* window = windowOf("w");
  ASSERT_NE(window, nullptr);
  paintAll("w", kRed);
  // A view at (20, 20) 40 x 30 with its exclusion area, and an area with no view at (120, 20).
  GtkWidget* view = gtk_drawing_area_new();
  g_signal_connect(view, "draw", G_CALLBACK(paintGreen), nullptr);
  gtk_widget_set_size_request(view, 40, 30);
  gtk_fixed_put(GTK_FIXED(NuvWindowGetContainer(window)), view, 20, 20);
  gtk_widget_show(view);
  NuvExclusion underView = 0, empty = 0;
  ASSERT_EQ(NuvWindowExcludeAdd(window, {20, 20, 40, 30}, &underView), 0);
  ASSERT_EQ(NuvWindowExcludeAdd(window, {120, 20, 30, 30}, &empty), 0);
  EXPECT_NE(underView, 0u);
  EXPECT_NE(empty, underView);
  paintAll("w", kWhite);  // the rest is repainted

  {
    Image image(snapshot("w"));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.at(5, 5), kWhite);
    EXPECT_EQ(image.at(19, 35), kWhite);
    EXPECT_EQ(image.at(20, 20), kGreen);
    EXPECT_EQ(image.at(59, 49), kGreen);
    EXPECT_EQ(image.at(60, 49), kWhite);
    // Where nothing draws, the window's own background shows, never the skin.
    EXPECT_NE(image.at(135, 35), kWhite);
    EXPECT_NE(image.at(135, 35), kRed);
    EXPECT_EQ(image.at(150, 35), kWhite);
  }

  // Resized: the runtime repaints the grown window, still around the areas.
  run("var sized = 0; w.onSized = function () { sized++; }; w.setSize(300, 160);");
  ASSERT_TRUE(waitFor("sized > 0 && w.width === 300 && w.height === 160"));
  paintAll("w", kWhite);
  {
    Image image(snapshot("w"));
    ASSERT_EQ(image.width(), 300);
    EXPECT_EQ(image.at(250, 140), kWhite);
    EXPECT_EQ(image.at(30, 30), kGreen);
    EXPECT_NE(image.at(135, 35), kWhite);
  }

  // The empty area moved: its old place shows the skin again; removed: all of it does.
  ASSERT_EQ(NuvWindowExcludeSetBounds(window, empty, {200, 100, 20, 20}), 0);
  {
    Image image(snapshot("w"));
    EXPECT_EQ(image.at(135, 35), kWhite);
    EXPECT_NE(image.at(210, 110), kWhite);
  }
  NuvWindowExcludeRemove(window, empty);
  Image image(snapshot("w"));
  EXPECT_EQ(image.at(210, 110), kWhite);
  EXPECT_EQ(image.at(30, 30), kGreen);
}

TEST_F(WindowTest, ExclusionCallsRefuseBadArgumentsAndIgnoreUnknownHandles) {
  run("var w = new Nuv.Window({width: 50, height: 50}); var other = new Nuv.Window();");
  NuvWindow* window = windowOf("w");
  NuvWindow* other = windowOf("other");
  NuvExclusion area = 77;
  EXPECT_EQ(NuvWindowExcludeAdd(window, {0, 0, -1, 10}, &area), EINVAL);
  EXPECT_EQ(area, 0u);
  EXPECT_EQ(NuvWindowExcludeAdd(window, {0, 0, 10, 10}, nullptr), EINVAL);
  EXPECT_EQ(NuvWindowExcludeAdd(nullptr, {0, 0, 10, 10}, &area), EBADF);
  // Rectangles reaching the ends of the integer range are kept and clipped when drawn.
  ASSERT_EQ(NuvWindowExcludeAdd(window, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &area), 0);
  EXPECT_EQ(NuvWindowExcludeSetBounds(window, area, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}), 0);
  EXPECT_EQ(NuvWindowExcludeSetBounds(window, area, {0, 0, 5, -5}), EINVAL);
  EXPECT_EQ(NuvWindowExcludeSetBounds(window, 0, {0, 0, 5, 5}), 0);
  EXPECT_EQ(NuvWindowExcludeSetBounds(other, area, {0, 0, 5, 5}), 0);  // not one of other's
  NuvWindowExcludeRemove(window, 0);
  NuvWindowExcludeRemove(other, area);
  NuvWindowExcludeRemove(window, area);
  NuvWindowExcludeRemove(window, area);  // twice
  EXPECT_EQ(window->exclusions.size(), 0u);

  EXPECT_TRUE(GTK_IS_FIXED(NuvWindowGetContainer(window)));
  // Any other host data is not a window, and a closed window is none any more.
  EXPECT_EQ(NuvWindowFromHostData(fxGetHostData(the_, run("new Chunk(64)"))), nullptr);
  EXPECT_EQ(NuvWindowFromHostData(nullptr), nullptr);
  run("w.close()");
  EXPECT_EQ(windowOf("w"), nullptr);
  EXPECT_EQ(NuvWindowGetContainer(window), nullptr);
  EXPECT_EQ(NuvWindowExcludeAdd(window, {0, 0, 1, 1}, &area), EBADF);
  EXPECT_EQ(NuvWindowExcludeSetBounds(window, area, {0, 0, 1, 1}), EBADF);
  NuvWindowExcludeRemove(window, area);
}

TEST_F(WindowTest, ViewsDieWithTheirWindowUnlessHeld) {
  run("var w = new Nuv.Window();");
  GtkWidget* view = gtk_drawing_area_new();
  g_object_ref_sink(view);  // the extension's own reference
  gtk_fixed_put(GTK_FIXED(NuvWindowGetContainer(windowOf("w"))), view, 0, 0);
  run("w.close()");
  EXPECT_EQ(gtk_widget_get_parent(view), nullptr);
  g_object_unref(view);
}

}  // namespace

namespace {

TEST_F(WindowTest, TheUsersCloseRequestAsksOnCloseWhichMayRefuse) {
  run("var w = new Nuv.Window(); w.show(); var asked = 0;"
      "w.onClose = function () { asked++; return asked > 1; };");
  GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(NuvWindowGetContainer(windowOf("w"))));
  gtk_window_close(toplevel);  // what the window manager's close button sends
  ASSERT_TRUE(waitFor("asked === 1"));
  EXPECT_FALSE(fxToBoolean(the_, run("w.closed")));
  gtk_window_close(toplevel);
  ASSERT_TRUE(waitFor("w.closed"));
  EXPECT_EQ(fxToInteger(the_, run("asked")), 2);
  // A window without onClose closes at the first request; one whose onClose throws closes too
  // (the exception is reported).
  run("var v = new Nuv.Window(); v.show(); v.onClose = function () { throw new Error('oops'); };");
  gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(NuvWindowGetContainer(windowOf("v")))));
  EXPECT_TRUE(waitFor("v.closed"));
}

// A skinned component as the browser component places its view: the border comes from the
// skin's cutouts (1: the top edge's height, 3: the left edge's width).
TEST_F(WindowTest, SkinnedComponentsPaintTheirBorderAndInside) {
  const std::string path = folder_ + "/panel.xml";
  std::string cutouts;
  for (const char* size : {"3 2", "1 2", "3 2", "3 1", "1 1", "3 1", "3 2", "1 2", "3 2"}) {
    const std::string s(size);
    cutouts += "<s:cutout width='" + s.substr(0, 1) + "' height='" + s.substr(2) + "'/>";
  }
  run("FileSystem.writeChunk('" + path + "', new Chunk(\"" +
      "<s:window xmlns:s='urn:nuv:skin' width='240' height='140' background='#000000'>"
      "<object name='skins'><s:skin name='frame' color='#ff0000' fill='#00c000'><array name='cutouts'>" +
      cutouts +
      "</array></s:skin></object><array name='components'>"
      "<s:scroller x='10' y='20' width='200' height='100' skin='frame'/>"
      "</array></s:window>\"))");
  run("var root = Nuvin.open('" + path + "'); var c = root.components[0];");
  EXPECT_EQ(fxToString(the_, run("var i = c.getInside(); [i.x, i.y, i.width, i.height].join()")),
            "13,22,194,96");
  Image image(snapshot("root.window"));
  ASSERT_TRUE(image.ok());
  struct Point {
    int x, y;
    uint32_t color;
  };
  const Point points[] = {
      {9, 19, 0},       {10, 20, kRed},    {12, 21, kRed},   {13, 22, kGreen},
      {206, 117, kGreen}, {207, 117, kRed}, {206, 118, kRed}, {209, 119, kRed}, {210, 120, 0},
  };
  for (const Point& p : points) EXPECT_EQ(image.at(p.x, p.y), p.color) << p.x << ", " << p.y;
}

}  // namespace
