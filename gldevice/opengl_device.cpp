/*
 * Opens a native window with an OpenGL context, as a child, framed or full-screen window, and
 * sends drawing either to it or to an off-screen buffer set as render target. Creation runs
 * through messages: init creates the window, its Create message calls create_contexts, and its
 * Destroy message calls release_contexts, which clears window_. Each device draws in a context of
 * its own that shares objects with one main context of the process. A frame needs a current
 * context first, from activate or set_render_target, and ends with flush.
 */
#include "gldevice/opengl_device.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gldevice/gldevice_classes.hpp"
#include "gldevice/opengl_buffer.hpp"
#include "gldevice/opengl_guidi.hpp"
#include "gldevice/opengl_viewport.hpp"
#include "platform/debug.hpp"
#include "platform/display_mode.hpp"
#include "platform/gl.hpp"
#include "platform/ui.hpp"

namespace {

// Shared by every device of the process.
plat::GLContext* g_main_context = nullptr;
// Counts the devices' own contexts, not the main one, which is deleted when this falls to zero.
int g_sharing_contexts = 0;
// Supplies the number in the window title. Calls that init refuses early are not counted.
int g_init_calls = 0;
// Set once OpenGL has been found; while the check fails, every init repeats it.
bool g_display_ready = false;

// RGBA with 8 bits a channel, depth 24, stencil 8, double-buffered.
constexpr plat::PixelFormat kPixelFormat = {32, 8, 24, 8, true};
constexpr int kEscape = 27;
constexpr int kMaxWindowSize = 32767;  // what X can make

const char kNoModeText[] = "Could not find proper display settigs for fullscreen display.";
const char kModeChangeText[] = "Cannot change to requested fullscreen display mode.";
const char kErrorCaption[] = "Error!";

// Clamped while still unsigned: 4,000,000,000 gives 32767, where a direct conversion to int would
// turn negative.
int window_size(uint32_t size) { return static_cast<int>(std::min<uint32_t>(size, kMaxWindowSize)); }

// Whether the current context can draw a window of width x height: a larger window than
// GL_MAX_VIEWPORT_DIMS allows is refused rather than handed to the driver.
bool fits_viewport_limit(int width, int height) {
  // If the query writes nothing the zeros stand, and any positive size is refused.
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  if (width <= dims[0] && height <= dims[1]) return true;
  char line[128];
  std::snprintf(line, sizeof line, "window %d x %d beyond the viewport limit %d x %d\n", width,
                height, int(dims[0]), int(dims[1]));
  plat::debug_out(line);
  return false;
}

// glGetString returns null on failure, for instance without a current context, and a std::string
// must not be built from null.
std::string gl_text(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

OpenGLDeviceC::OpenGLDeviceC() : viewport_(new OpenGLViewportC), guidi_(new OpenGLGuidiC(this)) {}

OpenGLDeviceC::~OpenGLDeviceC() {
  // The window goes before the viewport because its messages still reach this object, and a Size
  // message uses viewport_.
  if (window_) destroy();
  DataObjectC::release(viewport_);
  DataObjectC::release(guidi_);
}

DataObjectC* OpenGLDeviceC::create() const { return new OpenGLDeviceC; }

ClassUidC OpenGLDeviceC::get_class_uid() const { return CLASS_UID_OPENGL_DEVICE; }

const char* OpenGLDeviceC::get_name() const { return "OpenGL Device Driver"; }

int32_t OpenGLDeviceC::save(ChunkWriterC*) { return 0; }

int32_t OpenGLDeviceC::load(ChunkReaderC*) { return 0; }

plat::GLContext* OpenGLDeviceC::get_main_gl_context() { return g_main_context; }

DeviceC* OpenGLDeviceC::query_interface(const ClassKindC& kind) {
  // While a render target is set, callers get the buffer's viewport, so the same calls act on
  // whichever surface is being drawn.
  if (kind == CLASS_KIND_GFX_VIEWPORT)
    return render_target_ ? render_target_->query_interface(kind) : viewport_;
  if (kind == CLASS_KIND_GFX_GUIDI) return guidi_;
  return nullptr;
}

intptr_t OpenGLDeviceC::window_proc(plat::Window* window, uint32_t id, uintptr_t wparam,
                                    intptr_t lparam) {
  // The Create message carries the device that create_device_window passed as create_param.
  // Storing it in the window's user data lets later messages find it; returning -1 makes the
  // creation fail.
  if (id == plat::msg_id(plat::Msg::Create)) {
    auto* device = reinterpret_cast<OpenGLDeviceC*>(lparam);
    plat::set_user_data(window, device);
    return device && device->create_contexts(window) ? 0 : -1;
  }
  auto* device = static_cast<OpenGLDeviceC*>(plat::user_data(window));
  if (!device) return 0;
  switch (static_cast<plat::Msg>(id)) {
    case plat::Msg::Destroy:
      device->release_contexts();
      return 0;
    case plat::Msg::Size:
      // The low 16 bits hold the width and the next 16 the height: 0x01E00280 is 640 x 480.
      // Children are left out because set_layout itself moves a child window.
      if (!device->is_child())
        device->set_layout(0, 0, static_cast<int32_t>(lparam & 0xFFFF),
                           static_cast<int32_t>((lparam >> 16) & 0xFFFF));
      return 0;
    case plat::Msg::Char:
      // Escape and Close only post a stop message; the window stays until destroy is called.
      if (wparam == kEscape && !device->is_child()) plat::post_message(window, DEVICE_STOP_MESSAGE);
      return 0;
    case plat::Msg::Close:
      if (!device->is_child()) plat::post_message(window, DEVICE_STOP_MESSAGE);
      return 0;
    default:
      return 0;
  }
}

bool OpenGLDeviceC::create_contexts(plat::Window* window) {
  window_ = window;
  // GLX fixes the sharing when a context is made, so the main context comes first.
  const bool made_main = !g_main_context;
  if (made_main) {
    g_main_context = plat::gl_create_context(window, nullptr);
    if (!g_main_context) {
      plat::debug_out("m_rMainGLRC wglCreateContext failed.\n");
      window_ = nullptr;
      return false;
    }
  }
  context_ = plat::gl_create_context(window, g_main_context);
  if (!context_) {
    plat::debug_out("wglCreateContext failed.\n");
    // Only a main context made by this very call may be deleted here, since an older one is shared
    // by other devices.
    if (made_main) {
      plat::gl_delete_context(g_main_context);
      g_main_context = nullptr;
    }
    window_ = nullptr;
    return false;
  }
  // Counted before the steps that can still fail, because their release_contexts call takes one
  // off again.
  ++g_sharing_contexts;
  plat::gl_make_current(nullptr, nullptr);
  if (!plat::gl_make_current(window, context_)) {
    plat::debug_out("wglMakeCurrent failed\n");
    release_contexts();
    return false;
  }
  // A failed Create message makes the platform destroy the window, so init then fails.
  if (!plat::gl_init_extensions()) {
    plat::debug_printf("GLEW: %s\n", plat::gl_extensions_error());
    release_contexts();
    return false;
  }
  plat::debug_out("Device Create\n");
  return true;
}

void OpenGLDeviceC::release_contexts() {
  plat::gl_make_current(nullptr, nullptr);
  plat::gl_delete_context(context_);
  context_ = nullptr;
  // With two devices open, the first release leaves the count at 1 and keeps the main context; the
  // second brings it to 0 and deletes it.
  if (--g_sharing_contexts <= 0) {
    g_sharing_contexts = 0;
    plat::gl_delete_context(g_main_context);
    g_main_context = nullptr;
  }
  window_ = nullptr;
  plat::debug_out("Device Destroy\n");
}

plat::Window* OpenGLDeviceC::create_device_window(plat::WindowStyle style, plat::Window* parent,
                                                  int width, int height, bool topmost) {
  // Checked before anything is recorded or created, so an unavailable format leaves the device's
  // fields as they were.
  if (!plat::gl_format_available(kPixelFormat)) {
    plat::debug_out("set pixel format failed.\n");
    return nullptr;
  }
  char title[64] = "";
  if (style != plat::WindowStyle::Child)
    std::snprintf(title, sizeof title, "Ostinaro Player %d", g_init_calls);
  plat::WindowDesc desc;
  desc.style = style;
  desc.parent = style == plat::WindowStyle::Child ? parent : nullptr;
  desc.width = width;
  desc.height = height;
  desc.title = title;
  desc.topmost = topmost;
  desc.gl_format = &kPixelFormat;
  desc.proc = &OpenGLDeviceC::window_proc;
  desc.create_param = this;
  // Recorded before create_window, which already runs window_proc on this object. set_fullscreen
  // later saves these three values for set_windowed.
  style_ = style;
  topmost_ = topmost;
  parent_ = desc.parent;
  // The Create message sets window_ when the contexts were made.
  plat::create_window(desc);
  return window_;
}

bool OpenGLDeviceC::change_display_mode(uint32_t width, uint32_t height, int32_t color_bits,
                                        int* mode_width, int* mode_height) {
  // Zero asks for the depth the screen has now.
  const int bits = color_bits ? color_bits : plat::screen_bits_per_pixel();
  plat::DisplayMode mode;
  if (!plat::find_display_mode(window_size(width), window_size(height), bits, &mode)) {
    plat::message_box(kNoModeText, kErrorCaption, plat::Icon::Plain);
    return false;
  }
  if (!plat::set_display_mode(mode)) {
    plat::message_box(kModeChangeText, kErrorCaption, plat::Icon::Plain);
    return false;
  }
  // Notes that a restore is owed. destroy and set_windowed both test and clear it, so one change
  // is undone once. The output sizes are written on success only.
  display_mode_changed_ = true;
  *mode_width = mode.width;
  *mode_height = mode.height;
  return true;
}

bool OpenGLDeviceC::init(void*, plat::Window* parent, uint32_t, int32_t mode, uint32_t width,
                         uint32_t height, int32_t color_bits, DemoHostC* host) {
  if (!g_display_ready) {
    if (!plat::gl_available()) return false;
    g_display_ready = true;
    plat::debug_out("class ok\n");
  }
  const int w = window_size(width), h = window_size(height);
  switch (mode) {
    case DEVICE_MODE_CHILD:
    case 4:
      // A child starts at 0 x 0 and gets its size from a later set_layout call.
      if (create_device_window(plat::WindowStyle::Child, parent, 0, 0, false))
        plat::show_window(window_, true);
      break;
    case DEVICE_MODE_WINDOW:
      if (create_device_window(plat::WindowStyle::Framed, nullptr, w, h, false)) {
        // The limit can only be asked of a current context, which create_contexts left behind when
        // the window was made. On refusal, destroying the window also releases the contexts
        // through its Destroy message.
        if (!fits_viewport_limit(w, h)) {
          plat::destroy_window(window_);
          return false;
        }
        plat::show_window(window_, true);
        set_layout(0, 0, w, h);
      }
      break;
    case DEVICE_MODE_FULLSCREEN: {
      // A failed creation leaves the switch with window_ null, so the return at the end reports
      // false.
      if (!create_device_window(plat::WindowStyle::Popup, nullptr, w, h, true)) break;
      if (!fits_viewport_limit(w, h)) {
        plat::destroy_window(window_);
        return false;
      }
      int mode_width = 0, mode_height = 0;
      // The display mode is changed last, so a window that cannot be made or is too large leaves
      // the desktop untouched.
      if (!change_display_mode(width, height, color_bits, &mode_width, &mode_height)) {
        plat::destroy_window(window_);
        return false;
      }
      plat::show_window(window_, true, true);
      viewport_->set_dimension(0, 0, mode_width, mode_height);
      set_layout(0, 0, w, h);
      break;
    }
    default:
      break;
  }
  ++g_init_calls;
  mode_ = mode;
  host_ = host;
  return window_ != nullptr;
}

void OpenGLDeviceC::destroy() {
  if (display_mode_changed_) {
    plat::restore_display_mode();
    display_mode_changed_ = false;
  }
  // The Destroy message releases the contexts and forgets the window.
  if (window_) plat::destroy_window(window_);
}

// With a render target set only the buffer is flushed and the window is not swapped. Without
// target or window nothing happens.
void OpenGLDeviceC::flush() {
  if (render_target_)
    render_target_->flush();
  else if (window_)
    plat::gl_swap_buffers(window_);
}

// Makes the window's context current even while a render target is set, without clearing that
// target. OpenGLBufferC::init depends on this, and the buffer's own activate then switches back.
void OpenGLDeviceC::activate() {
  if (!window_) return;
  plat::gl_make_current(nullptr, nullptr);
  plat::gl_make_current(window_, context_);
  glViewport(0, 0, viewport_->get_width(), viewport_->get_height());
  viewport_->apply();
}

plat::Window* OpenGLDeviceC::get_window() { return window_; }

bool OpenGLDeviceC::show_info_dialog() {
  std::string extensions = gl_text(GL_EXTENSIONS);
  // The extension names come separated by spaces; this puts one on each line.
  std::replace(extensions.begin(), extensions.end(), ' ', '\n');
  const std::string text = "VENDOR:\n" + gl_text(GL_VENDOR) + "\n\nRENDERER:\n" +
                           gl_text(GL_RENDERER) + "\n\nVERSION:\n" + gl_text(GL_VERSION) +
                           "\n\nEXTENSIONS:\n" + extensions;
  return plat::message_box(text.c_str(), "OpenGL", plat::Icon::Information,
                           plat::Buttons::OkCancel) == plat::ID_OK;
}

bool OpenGLDeviceC::set_fullscreen(uint32_t width, uint32_t height, int32_t color_bits) {
  if (!window_) return false;
  int mode_width = 0, mode_height = 0;
  // Comes before any field is touched, so a refused mode leaves the device as it was.
  if (!change_display_mode(width, height, color_bits, &mode_width, &mode_height)) return false;
  // From here to the client size, the state set_windowed returns to is saved. Every successful
  // call overwrites it.
  saved_layout_ = viewport_->get_layout();
  saved_mode_ = mode_;
  mode_ = DEVICE_MODE_FULLSCREEN;
  saved_style_ = style_;
  saved_topmost_ = topmost_;
  saved_parent_ = parent_;
  plat::client_rect(window_, &saved_width_, &saved_height_);
  style_ = plat::WindowStyle::Popup;
  topmost_ = false;
  parent_ = nullptr;
  plat::set_style(window_, style_, topmost_);
  plat::set_parent(window_, nullptr);
  plat::show_window(window_, true, true);
  // Uses the size of the mode found, which need not be the one requested.
  plat::move_window(window_, 0, 0, mode_width, mode_height);
  set_layout(0, 0, mode_width, mode_height);
  return true;
}

bool OpenGLDeviceC::set_windowed() {
  if (!window_) return false;
  if (display_mode_changed_) {
    plat::restore_display_mode();
    display_mode_changed_ = false;
  }
  // The saved values mean something only after a successful set_fullscreen, so that call has to
  // come first.
  mode_ = saved_mode_;
  style_ = saved_style_;
  topmost_ = saved_topmost_;
  parent_ = saved_parent_;
  plat::set_style(window_, style_, topmost_);
  plat::set_parent(window_, parent_);
  // Into the parent's client area; a top-level window gets its own size back.
  int width = saved_width_, height = saved_height_;
  if (parent_) plat::client_rect(parent_, &width, &height);
  plat::move_window(window_, 0, 0, width, height);
  // The new size is stored before set_layout runs. For a child, set_layout grows the layout by the
  // difference between the new size and the stored one; that difference is now zero, so the saved
  // layout survives.
  viewport_->set_dimension(0, 0, width, height);
  viewport_->set_layout(saved_layout_);
  plat::show_window(window_, true, false);
  set_layout(0, 0, width, height);
  return true;
}

void OpenGLDeviceC::clear(uint32_t flags, const RgbaC* color, float depth, int32_t stencil) {
  GLbitfield buffers = 0;
  // Without a colour the colour buffer is left alone, even when its flag is set.
  if ((flags & CLEAR_COLOR) && color) {
    glClearColor(color->r, color->g, color->b, color->a);
    buffers |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_DEPTH) {
    glClearDepth(depth);
    buffers |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & CLEAR_STENCIL) {
    glClearStencil(stencil);
    buffers |= GL_STENCIL_BUFFER_BIT;
  }
  // glClear is confined to the scissor box while the test is on, so it is switched off to reach
  // the whole buffer and then put back as found.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glClear(buffers);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

void OpenGLDeviceC::begin_frame() {}

void OpenGLDeviceC::end_frame() {}

void OpenGLDeviceC::begin_draw() {
  // Comes before the push, so the saved attributes hold a writable depth mask and the pop in
  // end_draw brings it back. glClear leaves the depth buffer unchanged while the mask is off.
  glDepthMask(GL_TRUE);
  glPushAttrib(0xFFFFF);
  // glPushAttrib saves the matrix mode but not the matrices, so both are pushed here. OpenGL
  // guarantees only two levels of projection stack, so each begin_draw needs its end_draw before
  // the next.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void OpenGLDeviceC::end_draw() {
  glDepthMask(GL_FALSE);
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void OpenGLDeviceC::set_layout(int32_t x, int32_t y, int32_t width, int32_t height) {
  // A minimised window reports 0 x 0; the layout would become NaN until the next resize.
  if (width <= 0 || height <= 0) return;
  if (is_child()) {
    plat::move_window(window_, x, y, width, height);
    // Half the size change goes to each side: from 400 x 300 to 600 x 300 that is (100, 0) pixels,
    // converted to layout units. The layout keeps its centre and scale and shows more. This needs
    // the old size, so set_dimension has to stay at the end.
    const Vec2C grow = viewport_->delta_client_to_layout(
        Vec2C((width - viewport_->get_width()) * 0.5f, (height - viewport_->get_height()) * 0.5f));
    const Box2C layout = viewport_->get_layout();
    viewport_->set_layout(Box2C(layout.corner[0] + -grow, layout.corner[1] + grow));
  } else {
    const Box2C v = viewport_->get_viewport();
    const double vw = std::fabs(v.corner[1].x - v.corner[0].x);
    const double vh = std::fabs(v.corner[1].y - v.corner[0].y);
    double nw, nh;
    // Fits the viewport box into the window without distortion and widens the layout along the
    // other axis. A 4 x 3 box in an 800 x 300 window has ratios 200 and 100, so nh = 3, nw = 8 and
    // dx = 2, giving a layout from (-2, 0) to (6, 3).
    if (static_cast<double>(width) / vw < static_cast<double>(height) / vh) {
      nw = vw;
      nh = vw * height / width;
    } else {
      nh = vh;
      nw = vh * width / height;
    }
    const double dx = (nw - vw) / 2, dy = (nh - vh) / 2;
    viewport_->set_layout(Box2C(Vec2C(static_cast<float>(-dx), static_cast<float>(-dy)),
                                Vec2C(static_cast<float>(nw - dx), static_cast<float>(nh - dy))));
  }
  glViewport(0, 0, width, height);
  viewport_->set_dimension(x, y, width, height);
}

// The device keeps no pointer to the new buffer, which belongs to the caller and needs a
// successful init before it can be drawn to.
GfxBufferC* OpenGLDeviceC::create_buffer() { return new OpenGLBufferC(this); }

// Null returns drawing to the window and yields null, not the former target; a buffer of another
// class changes nothing and yields the current target. The device stores the pointer without
// taking a reference, so a target has to be replaced or unset before it is released.
GfxBufferC* OpenGLDeviceC::set_render_target(GfxBufferC* buffer) {
  if (!buffer) {
    render_target_ = nullptr;
    activate();
    return nullptr;
  }
  if (!(buffer->get_class_uid() == CLASS_UID_OPENGL_BUFFER)) return render_target_;
  OpenGLBufferC* previous = render_target_;
  render_target_ = static_cast<OpenGLBufferC*>(buffer);
  render_target_->activate();
  return previous;
}

PluginClass::ClassDescC* get_opengl_device_desc() {
  return PluginClass::class_desc<OpenGLDeviceC>(
      {.type = CLASS_TYPE_DEVICE, .uid = CLASS_UID_OPENGL_DEVICE, .kind = CLASS_KIND_GFX_DEVICE,
       .name = "OpenGL Device Driver", .description = "OpenGL Device Driver",
       .help_path = "res://OpenGLDeviceHelp.html"});
}

std::vector<PluginClass::ClassDescC*> gldevice_classes() { return {get_opengl_device_desc()}; }
