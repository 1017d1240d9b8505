#pragma once
// The OpenGL device driver: the device window (framed, full screen, or a child of another
// window) with its OpenGL context, the viewport and GUI drawing interfaces, and off-screen
// buffers it can draw into instead of the window. All device contexts of the process share
// display lists and textures through one main context, which lives from the first device
// window to the last. Esc and the close command in the window post the player's stop message.
#include "platform/window.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/device.hpp"

class OpenGLBufferC;
class OpenGLGuidiC;
class OpenGLViewportC;

namespace plat {
struct GLContext;
}  // namespace plat

class OpenGLDeviceC : public GfxDeviceC {
 public:
  OpenGLDeviceC();
  ~OpenGLDeviceC() override;

  DataObjectC* create() const override;
  ClassUidC get_class_uid() const override;
  const char* get_name() const override;
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  // The viewport (the render target's while one is set) and the GUI drawing.
  DeviceC* query_interface(const ClassKindC& kind) override;

  bool init(void* instance, plat::Window* parent, uint32_t id, int32_t mode, uint32_t width,
            uint32_t height, int32_t color_bits, DemoHostC* host) override;
  void destroy() override;
  void flush() override;
  void activate() override;
  plat::Window* get_window() override;
  bool show_info_dialog() override;
  bool set_fullscreen(uint32_t width, uint32_t height, int32_t color_bits) override;
  bool set_windowed() override;
  void clear(uint32_t flags, const RgbaC* color, float depth, int32_t stencil) override;
  void begin_frame() override;
  void end_frame() override;
  void begin_draw() override;
  void end_draw() override;
  // Keeps the composition's aspect ratio: the viewport rectangle stays centred in the layout
  // rectangle and the extra room is split on both sides. Sizes of 0 or below are ignored.
  void set_layout(int32_t x, int32_t y, int32_t width, int32_t height) override;
  GfxBufferC* create_buffer() override;
  GfxBufferC* set_render_target(GfxBufferC* buffer) override;

  plat::GLContext* get_gl_context() const { return context_; }
  // The device's own viewport (never the render target's).
  OpenGLViewportC* get_viewport() const { return viewport_; }
  // The context every device context shares with; null while no device window exists.
  static plat::GLContext* get_main_gl_context();

 private:
  static intptr_t window_proc(plat::Window* window, uint32_t id, uintptr_t wparam,
                              intptr_t lparam);
  // What the window procedure does on creation and destruction.
  bool create_contexts(plat::Window* window);
  void release_contexts();
  // Creates the window (not shown); null on failure.
  plat::Window* create_device_window(plat::WindowStyle style, plat::Window* parent, int width,
                                     int height, bool topmost);
  // Switches the screen to the first mode of the depth that is at least width x height;
  // shows the "Error!" box and returns false when there is none or the switch fails.
  bool change_display_mode(uint32_t width, uint32_t height, int32_t color_bits, int* mode_width,
                           int* mode_height);
  bool is_child() const { return mode_ == DEVICE_MODE_CHILD; }

  plat::Window* window_ = nullptr;
  plat::GLContext* context_ = nullptr;
  plat::WindowStyle style_ = plat::WindowStyle::Framed;
  bool topmost_ = false;
  plat::Window* parent_ = nullptr;
  // Kept by set_fullscreen for set_windowed.
  plat::WindowStyle saved_style_ = plat::WindowStyle::Framed;
  bool saved_topmost_ = false;
  int32_t saved_mode_ = 0;
  plat::Window* saved_parent_ = nullptr;
  int saved_width_ = 0, saved_height_ = 0;
  Box2C saved_layout_;
  int32_t mode_ = 0;
  bool display_mode_changed_ = false;
  OpenGLViewportC* viewport_;
  OpenGLGuidiC* guidi_;
  DemoHostC* host_ = nullptr;
  OpenGLBufferC* render_target_ = nullptr;
};

// The one descriptor of the driver, as the executable hands it out.
PluginClass::ClassDescC* get_opengl_device_desc();
