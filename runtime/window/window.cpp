#include "runtime/window/window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "runtime/core/threads.h"

namespace {

// Every open window, in opening order. Script thread only.
std::vector<NuvWindow*>& openWindows() {
  static auto* windows = new std::vector<NuvWindow*>;
  return *windows;
}

// The host data blocks of every window object, open or closed: extensions hand us any host data,
// and only these may be read as NuvWindowHostData.
std::unordered_set<const NuvWindowHostData*>& windowHostData() {
  static auto* blocks = new std::unordered_set<const NuvWindowHostData*>;
  return *blocks;
}

// Handles are unique in the process, so a handle of a closed window or of another window is
// never taken for one of this window's areas.
NuvExclusion gNextExclusion = 1;

void setSourceColor(cairo_t* cr, uint32_t color) {
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
}

// The part of `bounds` inside a `width` × `height` area; false when none. 64-bit arithmetic:
// bounds come from callers and may reach the ends of the 32-bit range.
bool clip(const NuvRect& bounds, int width, int height, cairo_rectangle_int_t* inside) {
  const int64_t left = std::max<int64_t>(bounds.x, 0);
  const int64_t top = std::max<int64_t>(bounds.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{bounds.x} + bounds.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t{bounds.y} + bounds.height, height);
  if (left >= right || top >= bottom) return false;
  *inside = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(bottom - top)};
  return true;
}

// A skin image of `width` × `height` holding the background, with `previous` (when given) copied
// into its top-left corner.
cairo_surface_t* newSkin(int32_t width, int32_t height, uint32_t background,
                         cairo_surface_t* previous) {
  cairo_surface_t* skin = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(skin);
  setSourceColor(cr, background);
  cairo_paint(cr);
  if (previous) {
    cairo_set_source_surface(cr, previous, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  return skin;
}

// Grows or shrinks the skin to the content's size; painting kept where both overlap.
void fitSkin(NuvWindow* window, int32_t width, int32_t height) {
  width = std::clamp(width, kNuvWindowMinSize, kNuvWindowMaxSize);
  height = std::clamp(height, kNuvWindowMinSize, kNuvWindowMaxSize);
  if (width == window->skinWidth && height == window->skinHeight) return;
  cairo_surface_t* skin = newSkin(width, height, window->background, window->skin);
  cairo_surface_destroy(window->skin);
  window->skin = skin;
  window->skinWidth = width;
  window->skinHeight = height;
}

// The container's background: the skin everywhere except the exclusion areas. Views are drawn
// after this, by the container's own handler.
gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* window = static_cast<NuvWindow*>(data);
  const cairo_rectangle_int_t all = {0, 0, gtk_widget_get_allocated_width(widget),
                                     gtk_widget_get_allocated_height(widget)};
  cairo_region_t* region = cairo_region_create_rectangle(&all);
  for (const NuvWindow::Exclusion& area : window->exclusions) {
    cairo_rectangle_int_t excluded;
    if (clip(area.bounds, all.width, all.height, &excluded)) {
      cairo_region_subtract_rectangle(region, &excluded);
    }
  }
  cairo_save(cr);
  gdk_cairo_region(cr, region);
  cairo_clip(cr);
  setSourceColor(cr, window->background);  // beyond the skin while a resize is under way
  cairo_paint(cr);
  cairo_set_source_surface(cr, window->skin, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_region_destroy(region);
  return FALSE;
}

// Position: from the window system's configure events (the toplevel's origin).
gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* window = static_cast<NuvWindow*>(data);
  if (event->x == window->x && event->y == window->y) return FALSE;
  window->x = event->x;
  window->y = event->y;
  nuvWindowNotifyMoved(window);
  return FALSE;
}

gboolean notifySized(gpointer data) {
  auto* window = static_cast<NuvWindow*>(data);
  window->sizedSource = 0;
  nuvWindowNotifySized(window);
  return G_SOURCE_REMOVE;
}

// Size: the content's allocation (the toplevel may be larger by its decorations). The skin
// follows at once; scripts hear of it from the main loop, never in the middle of a layout.
void onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* window = static_cast<NuvWindow*>(data);
  if (allocation->width == window->width && allocation->height == window->height) return;
  window->width = allocation->width;
  window->height = allocation->height;
  fitSkin(window, allocation->width, allocation->height);
  if (!window->sizedSource) window->sizedSource = g_idle_add(notifySized, window);
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<NuvWindow*>(data);
  if (nuvWindowNotifyCloseRequest(window) && nuvWindowIsOpen(window)) nuvWindowClose(window);
  return TRUE;  // the runtime destroys its windows itself
}

NuvWindow* liveWindow(NuvWindow* window) { return nuvWindowIsOpen(window) ? window : nullptr; }

bool validBounds(const NuvRect& bounds) { return bounds.width >= 0 && bounds.height >= 0; }

void redrawArea(NuvWindow* window, const NuvRect& bounds) {
  cairo_rectangle_int_t inside;
  if (clip(bounds, gtk_widget_get_allocated_width(window->container),
           gtk_widget_get_allocated_height(window->container), &inside)) {
    gtk_widget_queue_draw_area(window->container, inside.x, inside.y, inside.width,
                               inside.height);
  }
}

}  // namespace

bool nuvWindowSystemReady() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

NuvWindow* nuvWindowOpen(txMachine* the, txSlot object, NuvWindowHostData* hostData,
                         const NuvWindowOptions& options) {
  auto window = std::make_unique<NuvWindow>();
  window->machine = the;
  window->object = object;
  window->hostData = hostData;
  window->background = options.background;
  window->skinWidth = options.width;
  window->skinHeight = options.height;
  window->width = options.width;
  window->height = options.height;
  window->skin = newSkin(options.width, options.height, options.background, nullptr);

  window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window->window);  // held until close, whatever GTK does meanwhile
  gtk_window_set_title(GTK_WINDOW(window->window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window->window), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(window->window), options.resizable);
  window->container = gtk_fixed_new();
  gtk_widget_set_size_request(window->container, kNuvWindowMinSize, kNuvWindowMinSize);
  gtk_container_add(GTK_CONTAINER(window->window), window->container);
  gtk_widget_show(window->container);
  g_signal_connect(window->container, "draw", G_CALLBACK(onDraw), window.get());
  g_signal_connect(window->container, "size-allocate", G_CALLBACK(onSizeAllocate), window.get());
  g_signal_connect(window->window, "configure-event", G_CALLBACK(onConfigure), window.get());
  g_signal_connect(window->window, "delete-event", G_CALLBACK(onDelete), window.get());

  fxRemember(the, object);
  hostData->window = window.get();
  openWindows().push_back(window.get());
  return window.release();
}

namespace {

// `forget`: whether the script object is still remembered (false only while the engine is
// collecting it, when no engine call may be made).
void destroyWindow(NuvWindow* window, bool forget) {
  std::vector<NuvWindow*>& windows = openWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
  g_signal_handlers_disconnect_by_data(window->window, window);
  g_signal_handlers_disconnect_by_data(window->container, window);
  if (window->sizedSource) g_source_remove(window->sizedSource);
  gtk_widget_destroy(window->window);
  g_object_unref(window->window);
  cairo_surface_destroy(window->skin);
  window->hostData->window = nullptr;
  if (forget) fxForget(window->machine, window->object);
  delete window;
}

}  // namespace

void nuvWindowClose(NuvWindow* window) { destroyWindow(window, true); }

NuvWindowHostData* nuvWindowNewHostData() {
  void* block = nullptr;
  if (NuvMemPtrNewClear(sizeof(NuvWindowHostData), &block) != 0) return nullptr;
  auto* hostData = static_cast<NuvWindowHostData*>(block);
  windowHostData().insert(hostData);
  return hostData;
}

bool nuvWindowIsHostData(const void* hostData) {
  return windowHostData().count(static_cast<const NuvWindowHostData*>(hostData)) != 0;
}

void nuvWindowDisposeHostData(void* block) {
  auto* hostData = static_cast<NuvWindowHostData*>(block);
  if (!hostData) return;
  if (hostData->window) destroyWindow(hostData->window, false);
  windowHostData().erase(hostData);
  NuvMemPtrDispose(hostData);
}

void nuvWindowCloseAll(txMachine* the) {
  std::vector<NuvWindow*> windows = openWindows();
  for (NuvWindow* window : windows) {
    if (window->machine == the) nuvWindowClose(window);
  }
}

bool nuvWindowIsOpen(const NuvWindow* window) {
  const std::vector<NuvWindow*>& windows = openWindows();
  return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

int nuvWindowShownCount() {
  const std::vector<NuvWindow*>& windows = openWindows();
  return static_cast<int>(
      std::count_if(windows.begin(), windows.end(), [](NuvWindow* w) { return w->shown; }));
}

void nuvWindowShow(NuvWindow* window, bool show) {
  window->shown = show;
  if (show) {
    gtk_widget_show(window->window);
  } else {
    gtk_widget_hide(window->window);
  }
}

std::string nuvWindowTitle(NuvWindow* window) {
  const char* title = gtk_window_get_title(GTK_WINDOW(window->window));
  return title ? title : "";
}

void nuvWindowSetTitle(NuvWindow* window, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(window->window), title.c_str());
}

void nuvWindowResize(NuvWindow* window, int32_t width, int32_t height) {
  gtk_window_resize(GTK_WINDOW(window->window), width, height);
}

void nuvWindowMove(NuvWindow* window, int32_t x, int32_t y) {
  gtk_window_move(GTK_WINDOW(window->window), x, y);
}

void nuvWindowPaintRectangle(NuvWindow* window, NuvRect bounds, uint32_t color) {
  cairo_rectangle_int_t inside;
  if (!clip(bounds, window->skinWidth, window->skinHeight, &inside)) return;
  cairo_t* cr = cairo_create(window->skin);
  setSourceColor(cr, color);
  cairo_rectangle(cr, inside.x, inside.y, inside.width, inside.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(window->skin);
  redrawArea(window, bounds);
}

NuvErr nuvWindowSnapshot(NuvWindow* window, const std::string& path) {
  GtkWidget* widget = window->window;
  // Lays the window out now if the window system resized it since GTK last did.
  gtk_container_check_resize(GTK_CONTAINER(widget));
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1),
                                                      std::max(height, 1));
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  const std::string partial = path + ".partial";
  errno = 0;
  NuvErr error = 0;
  if (cairo_surface_write_to_png(image, partial.c_str()) != CAIRO_STATUS_SUCCESS) {
    error = errno ? errno : EIO;
    std::remove(partial.c_str());
  } else if (std::rename(partial.c_str(), path.c_str()) != 0) {
    error = errno;
    std::remove(partial.c_str());
  }
  cairo_surface_destroy(image);
  return error;
}

extern "C" {

NuvWindow* NuvWindowFromHostData(const void* hostData) {
  if (!nuvWindowIsHostData(hostData)) return nullptr;
  return liveWindow(static_cast<const NuvWindowHostData*>(hostData)->window);
}

GtkWidget* NuvWindowGetContainer(NuvWindow* window) {
  return nuvWindowIsOpen(window) ? window->container : nullptr;
}

NuvErr NuvWindowExcludeAdd(NuvWindow* window, NuvRect bounds, NuvExclusion* area) {
  if (area) *area = 0;
  if (!area || !validBounds(bounds)) return EINVAL;
  if (!nuvWindowIsOpen(window)) return EBADF;
  const NuvExclusion handle = gNextExclusion++;
  window->exclusions.push_back({handle, bounds});
  *area = handle;
  return 0;
}

NuvErr NuvWindowExcludeSetBounds(NuvWindow* window, NuvExclusion area, NuvRect bounds) {
  if (!validBounds(bounds)) return EINVAL;
  if (!nuvWindowIsOpen(window)) return EBADF;
  if (area == 0) return 0;
  for (NuvWindow::Exclusion& exclusion : window->exclusions) {
    if (exclusion.handle != area) continue;
    redrawArea(window, exclusion.bounds);  // the area it leaves shows the skin again
    exclusion.bounds = bounds;
    break;
  }
  return 0;
}

void NuvWindowExcludeRemove(NuvWindow* window, NuvExclusion area) {
  if (area == 0 || !nuvWindowIsOpen(window)) return;
  auto& exclusions = window->exclusions;
  for (auto it = exclusions.begin(); it != exclusions.end(); ++it) {
    if (it->handle != area) continue;
    redrawArea(window, it->bounds);
    exclusions.erase(it);
    return;
  }
}

}  // extern "C"
