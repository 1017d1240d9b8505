#pragma once
// Devices: what effects draw on. An effect never sees a concrete device class; it finds the
// graphics device in the device set by class kind and asks it for the interfaces it needs
// (viewport, GUI drawing, off-screen buffer), again by class kind. The interfaces a device
// hands out stay owned by the device.
#include <cstddef>
#include <cstdint>

#include "sdk/class_id.hpp"
#include "sdk/data_object.hpp"
#include "sdk/math2d.hpp"

class ChunkReaderC;
class ChunkWriterC;
class DemoHostC;

// The platform's handle types, named here so that the SDK needs no platform header.
namespace plat {
struct Window;
using FontHandle = unsigned long;
}  // namespace plat

class DeviceC : public DataObjectC {
 public:
  virtual ClassKindC get_class_kind() const = 0;
  virtual ClassUidC get_class_uid() const = 0;
  virtual const char* get_name() const = 0;
  virtual bool is_device() const;
  // A state word; only the off-screen buffer gives it a meaning (1 while not usable).
  virtual int32_t get_state() const;
  virtual void set_state(int32_t state);
  // An interface of this device for the kind, owned by the device; null when it has none.
  virtual DeviceC* query_interface(const ClassKindC& kind);
  // The device's chunk data; both return a chunk status.
  virtual int32_t save(ChunkWriterC* writer) = 0;
  virtual int32_t load(ChunkReaderC* reader) = 0;

 private:
  int32_t state_ = 0;
};

class GfxBufferC;

// Bits of GfxDeviceC::clear.
inline constexpr uint32_t CLEAR_COLOR = 1;
inline constexpr uint32_t CLEAR_DEPTH = 2;
inline constexpr uint32_t CLEAR_STENCIL = 4;

// The message a graphics device's window posts to itself on Esc and on close; the player's
// loop stops on it.
inline constexpr uint32_t DEVICE_STOP_MESSAGE = 0x806E;

// Window modes of GfxDeviceC::init (4 is a child window as well).
inline constexpr int32_t DEVICE_MODE_CHILD = 1;
inline constexpr int32_t DEVICE_MODE_WINDOW = 2;
inline constexpr int32_t DEVICE_MODE_FULLSCREEN = 3;

class GfxDeviceC : public DeviceC {
 public:
  ClassKindC get_class_kind() const override;
  bool is_device() const override;

  // Creates the device window and its drawing context: mode 1 or 4 a child window of
  // `parent`, 2 a framed window, 3 full screen; colour bits 0 means the screen's. `instance`
  // is unused on this platform. False when no window could be made.
  virtual bool init(void* instance, plat::Window* parent, uint32_t id, int32_t mode,
                    uint32_t width, uint32_t height, int32_t color_bits, DemoHostC* host) = 0;
  // Ends a full-screen display mode and destroys the window.
  virtual void destroy() = 0;
  // Presents the frame, or flushes the current off-screen buffer.
  virtual void flush() = 0;
  // Makes the drawing context current and applies the viewport.
  virtual void activate() = 0;
  virtual plat::Window* get_window() = 0;
  virtual bool show_info_dialog() = 0;
  virtual bool set_fullscreen(uint32_t width, uint32_t height, int32_t color_bits) = 0;
  virtual bool set_windowed() = 0;
  // Clears the buffers chosen by `flags` (CLEAR_*) of the whole window.
  virtual void clear(uint32_t flags, const RgbaC* color, float depth, int32_t stencil) = 0;
  virtual void begin_frame() = 0;
  virtual void end_frame() = 0;
  // Save and restore the drawing state around the effects' drawing.
  virtual void begin_draw() = 0;
  virtual void end_draw() = 0;
  // The new window rectangle in pixels.
  virtual void set_layout(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // A new off-screen buffer of this device; the caller releases it.
  virtual GfxBufferC* create_buffer() = 0;
  // Draws into `buffer` from now on (the window again for null); returns the previous target.
  virtual GfxBufferC* set_render_target(GfxBufferC* buffer) = 0;
};

// 2D overlays in layout units.
class GfxGuidiC : public DeviceC {
 public:
  ClassKindC get_class_kind() const override;

  virtual void draw_layout(const RgbaC& color) = 0;
  virtual void begin_draw() = 0;
  virtual void end_draw() = 0;
  // Makes the font's characters drawable; returns the font.
  virtual plat::FontHandle set_font(plat::FontHandle font) = 0;
  virtual void draw_text(const Vec2C& position, const char* text) = 0;
  virtual void set_color(const RgbaC& color) = 0;
  virtual void set_point_size(float size) = 0;
  virtual void draw_line(const Vec2C& from, const Vec2C& to) = 0;
  virtual void draw_point(const Vec2C& position) = 0;
  virtual void draw_grid(float width, float height, float spacing) = 0;
  virtual void draw_selection_box(const Vec2C& corner0, const Vec2C& corner1) = 0;
  virtual void draw_box(const Vec2C& corner0, const Vec2C& corner1) = 0;
  virtual void draw_circle(const Vec2C& centre, float radius) = 0;
};

// Maps layout units onto pixels and sets up projections. The viewport rectangle is the area
// the composition occupies, the layout rectangle the area of layout space the window shows.
class GfxViewportC : public DeviceC {
 public:
  ClassKindC get_class_kind() const override;

  virtual void set_perspective(const Box2C& box, float fov, float aspect, float near,
                               float far) = 0;
  virtual void set_ortho(const Box2C& box, float left, float right, float top, float bottom,
                         float near, float far) = 0;
  virtual void set_ortho_pixels(const Box2C& box, float near, float far) = 0;
  virtual Vec2C client_to_layout(const Vec2C& pixels) const = 0;
  virtual Vec2C layout_to_client(const Vec2C& point) const = 0;
  virtual Vec2C delta_client_to_layout(const Vec2C& pixels) const = 0;
  virtual Vec2C delta_layout_to_client(const Vec2C& vector) const = 0;
  virtual Box2C get_layout() const = 0;
  virtual Box2C get_viewport() const = 0;
  virtual int32_t get_width() const = 0;
  virtual int32_t get_height() const = 0;
  virtual float get_pixel_aspect() const = 0;
  virtual void set_pixel_aspect(float aspect) = 0;
  virtual void set_dimension(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void set_layout(const Box2C& layout) = 0;
  virtual void set_viewport(const Box2C& viewport) = 0;
  virtual void apply() = 0;
};

// Formats of GfxBufferC::read_pixels.
inline constexpr int32_t PIXELS_RGB = 1;
inline constexpr int32_t PIXELS_RGBA = 2;
inline constexpr int32_t PIXELS_ALPHA = 3;
inline constexpr int32_t PIXELS_DEPTH = 4;    // floats
inline constexpr int32_t PIXELS_STENCIL = 5;

// Flags of GfxBufferC::init.
inline constexpr int32_t BUFFER_TEXTURE = 1;  // flush copies the picture into a texture

// An off-screen picture an effect draws into and then uses as a texture or reads back.
class GfxBufferC : public DeviceC {
 public:
  ClassKindC get_class_kind() const override;

  virtual void set_device(GfxDeviceC* device) = 0;
  virtual bool init(int32_t flags, int32_t width, int32_t height) = 0;
  virtual void flush() = 0;
  virtual void bind_texture(GfxDeviceC* device, uint32_t unused) = 0;
  // Reads the whole buffer in `format` into `destination`, which holds `capacity` bytes.
  // False, and nothing written, when the format is unknown or the picture does not fit.
  virtual bool read_pixels(int32_t format, void* destination, size_t capacity) = 0;
};
