/*
 * These fakes let scene drawing code run with no window and lets a test read back what it did.
 * GraphicsC is the entry point: the code under test asks it for a viewport or GUI drawing through
 * query_interface, makes off-screen buffers with create_buffer and switches between them with
 * set_render_target. Calls that matter to drawing order append a line of text to log(), while the
 * other overrides do nothing or answer a fixed value. The log and buffer_counts() are shared by
 * the whole process and outlive any one device, so a test must clear or compare them itself.
 */
#pragma once
// A graphics device without GL for the scene classes' logic tests: its viewport keeps the
// rectangles it is given, and the device, its GUI drawing and its off-screen buffers write
// every call that matters into one shared log, so that a test sees the order of drawing.
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/device.hpp"

namespace fake {

// An inline function with a local static gives one list to every source file that includes this
// header. It is returned by reference so that a caller can clear it; entries pile up until then.
inline std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}

// %g drops trailing zeros, so a box from (0, 0) to (640, 480) reads "(0, 0)-(640, 480)". Expected
// strings in tests must use that form.
inline std::string box_text(const Box2C& b) {
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g)-(%g, %g)", b.corner[0].x, b.corner[0].y,
                b.corner[1].x, b.corner[1].y);
  return text;
}

class ViewportC : public GfxViewportC {
 public:
  // The owner's name starts each log line, which tells a change to the window's viewport from one
  // to a buffer's.
  explicit ViewportC(std::string owner) : owner_(std::move(owner)) {}
  DataObjectC* create() const override { return nullptr; }
  ClassUidC get_class_uid() const override { return ClassUidC(0x7e57, 201); }
  const char* get_name() const override { return "fake viewport"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  void set_perspective(const Box2C&, float, float, float, float) override {}
  void set_ortho(const Box2C&, float, float, float, float, float, float) override {}
  void set_ortho_pixels(const Box2C&, float, float) override {}
  // All four conversions hand the point back unchanged, so client and layout coordinates coincide
  // whatever boxes are set.
  Vec2C client_to_layout(const Vec2C& p) const override { return p; }
  Vec2C layout_to_client(const Vec2C& p) const override { return p; }
  Vec2C delta_client_to_layout(const Vec2C& p) const override { return p; }
  Vec2C delta_layout_to_client(const Vec2C& p) const override { return p; }
  Box2C get_layout() const override { return layout; }
  Box2C get_viewport() const override { return viewport; }
  // Width and height stay 0 even after set_viewport; the box that was set comes back only through
  // get_viewport.
  int32_t get_width() const override { return 0; }
  int32_t get_height() const override { return 0; }
  float get_pixel_aspect() const override { return 1.0f; }
  void set_pixel_aspect(float) override {}
  void set_dimension(int32_t, int32_t, int32_t, int32_t) override {}
  void set_layout(const Box2C& box) override {
    layout = box;
    log().push_back(owner_ + " layout " + box_text(box));
  }
  void set_viewport(const Box2C& box) override {
    viewport = box;
    log().push_back(owner_ + " viewport " + box_text(box));
  }
  void apply() override {}

  // Public, so that a test can assign starting boxes directly and leave no line in the log.
  Box2C layout, viewport;

 private:
  std::string owner_;
};

class GuidiC : public GfxGuidiC {
 public:
  DataObjectC* create() const override { return nullptr; }
  ClassUidC get_class_uid() const override { return ClassUidC(0x7e57, 202); }
  const char* get_name() const override { return "fake guidi"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  void draw_layout(const RgbaC& c) override {
    char text[64];
    // Alpha is left out of the text, so a test cannot tell two colours apart by it.
    std::snprintf(text, sizeof text, "draw_layout %g %g %g", c.r, c.g, c.b);
    log().push_back(text);
  }
  void begin_draw() override { log().push_back("guidi begin_draw"); }
  void end_draw() override { log().push_back("guidi end_draw"); }
  // No font is kept: the answer is the font just passed in, not the one set before.
  plat::FontHandle set_font(plat::FontHandle font) override { return font; }
  void draw_text(const Vec2C&, const char*) override {}
  void set_color(const RgbaC&) override {}
  void set_point_size(float) override {}
  void draw_line(const Vec2C&, const Vec2C&) override {}
  void draw_point(const Vec2C&) override {}
  void draw_grid(float, float, float) override {}
  void draw_selection_box(const Vec2C&, const Vec2C&) override {}
  void draw_box(const Vec2C&, const Vec2C&) override {}
  void draw_circle(const Vec2C&, float) override {}
};

// Buffers alive, made and released, over all fake buffers.
struct BufferCountsC {
  int alive = 0, made = 0, released = 0;
};
inline BufferCountsC& buffer_counts() {
  static BufferCountsC counts;
  return counts;
}

class BufferC : public GfxBufferC {
 public:
  // Counting in the constructor and destructor covers buffers from create() as well as those from
  // create_buffer().
  BufferC() {
    ++buffer_counts().alive;
    ++buffer_counts().made;
  }
  ~BufferC() override {
    --buffer_counts().alive;
    ++buffer_counts().released;
  }
  DataObjectC* create() const override { return new BufferC; }
  ClassUidC get_class_uid() const override { return ClassUidC(0x7e57, 203); }
  const char* get_name() const override { return "fake buffer"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  void set_device(GfxDeviceC*) override {}
  bool init(int32_t flags, int32_t w, int32_t h) override {
    // The arguments are stored before the check, so a failed init still shows what was asked for:
    // init(0, 0, 64) returns false, yet the name becomes "buffer 0x64".
    this->flags = flags;
    width = w;
    height = h;
    return w > 0 && h > 0 && !fail_init;
  }
  void flush() override { log().push_back(name() + " flush"); }
  void bind_texture(GfxDeviceC*, uint32_t) override { log().push_back(name() + " bind"); }
  bool read_pixels(int32_t, void*, size_t) override { return false; }

  // The size is the only identity in the log: "buffer 256x128" after init, "buffer 0x0" before it.
  // Two buffers of equal size cannot be told apart.
  std::string name() const { return "buffer " + std::to_string(width) + "x" + std::to_string(height); }

  int32_t flags = -1, width = 0, height = 0;
  ViewportC viewport{"buffer"};
  // Static, so that a test can make init fail for a buffer it has no pointer to yet. It stays set
  // for later buffers until it is turned off.
  static inline bool fail_init = false;
};

class GraphicsC : public GfxDeviceC {
 public:
  DataObjectC* create() const override { return new GraphicsC; }
  ClassUidC get_class_uid() const override { return ClassUidC(0x7e57, 200); }
  const char* get_name() const override { return "fake device"; }
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  // The viewport is the target buffer's while one is set, as with the real device.
  ::DeviceC* query_interface(const ClassKindC& kind) override {
    // A viewport pointer fetched before a target switch still refers to the old target, so callers
    // must ask again after set_render_target.
    if (kind == CLASS_KIND_GFX_VIEWPORT)
      return target ? static_cast<::DeviceC*>(&target->viewport) : &viewport;
    if (kind == CLASS_KIND_GFX_GUIDI && with_guidi) return &guidi;
    return nullptr;
  }
  bool init(void*, plat::Window*, uint32_t, int32_t, uint32_t, uint32_t, int32_t,
            DemoHostC*) override {
    return true;
  }
  void destroy() override {}
  void flush() override { log().push_back("device flush"); }
  void activate() override {}
  plat::Window* get_window() override { return nullptr; }
  bool show_info_dialog() override { return true; }
  bool set_fullscreen(uint32_t, uint32_t, int32_t) override { return true; }
  bool set_windowed() override { return true; }
  void clear(uint32_t flags, const RgbaC* c, float depth, int32_t stencil) override {
    char text[96];
    // The colour is read without a check and must not be null. The order is flags, red, green,
    // blue, depth, stencil, again without alpha.
    std::snprintf(text, sizeof text, "clear %u %g %g %g %g %d", flags, c->r, c->g, c->b, depth,
                  stencil);
    log().push_back(text);
  }
  void begin_frame() override { log().push_back("begin_frame"); }
  void end_frame() override { log().push_back("end_frame"); }
  void begin_draw() override { log().push_back("begin_draw"); }
  void end_draw() override { log().push_back("end_draw"); }
  void set_layout(int32_t, int32_t, int32_t, int32_t) override {}
  // The device keeps no record of the buffer, so releasing it is up to the caller.
  GfxBufferC* create_buffer() override { return make_buffers ? new BufferC : nullptr; }
  GfxBufferC* set_render_target(GfxBufferC* buffer) override {
    // Logged before the switch, with null meaning the window. Going from the window to a 256x256
    // buffer logs "target buffer 256x256" and returns null; passing that null back logs "target
    // window".
    log().push_back(std::string("target ") +
                    (buffer ? static_cast<BufferC*>(buffer)->name() : "window"));
    BufferC* previous = target;
    target = static_cast<BufferC*>(buffer);
    return previous;
  }

  ViewportC viewport{"window"};
  GuidiC guidi;
  // Borrowed, not owned. Set another target before releasing this buffer, or query_interface would
  // hand out a viewport inside a destroyed object.
  BufferC* target = nullptr;
  // Turning these off makes query_interface or create_buffer answer null, for testing how callers
  // cope without GUI drawing or off-screen buffers.
  bool with_guidi = true;
  bool make_buffers = true;
};

}  // namespace fake
