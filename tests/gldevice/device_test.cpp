/*
 * Exercises the graphics device through real windows: layout, stop messages, the shared GL
 * context, full-screen switching, saved drawing state, and init's refusals. Window events take
 * effect only when messages are dispatched, so tests that depend on them pump the queue for a set
 * time. Full-screen tests replace the screen's mode list with an injected one and clear it
 * afterwards. The main context is shared by all devices in the process, so a device left open by
 * one test would upset the checks that it is null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "platform/display_mode.hpp"
#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "tests/gldevice/device_window.hpp"
// Xlib last: its macros break what comes after it.
#include "platform/x11.hpp"
#include <X11/keysym.h>
#include "tests/support/x_input.hpp"

namespace {

using devtest::box;

// EXPECT_FLOAT_EQ allows a few units in the last place, since layouts come out of scaling by pixel
// ratios.
void expect_box(const Box2C& actual, const Box2C& expected) {
  EXPECT_FLOAT_EQ(actual.corner[0].x, expected.corner[0].x);
  EXPECT_FLOAT_EQ(actual.corner[0].y, expected.corner[0].y);
  EXPECT_FLOAT_EQ(actual.corner[1].x, expected.corner[1].x);
  EXPECT_FLOAT_EQ(actual.corner[1].y, expected.corner[1].y);
}

// Dispatches the window's messages for `ms` milliseconds and counts the stop messages.
int pump_stop_messages(int ms) {
  int stops = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  plat::Message msg;
  // Runs for the full time and does not return at the first stop message, so a surplus message is
  // counted too.
  while (std::chrono::steady_clock::now() < end) {
    if (!plat::peek_message(msg, nullptr)) continue;
    if (msg.id == DEVICE_STOP_MESSAGE) ++stops;
    // Stop messages are dispatched like the others; counting does not take them out of the normal
    // path.
    plat::dispatch_message(msg);
  }
  return stops;
}

void send_escape(plat::Window* w) {
  testx::send_key(plat::XConn::this_thread()->dpy(), plat::window_xid(w), XK_Escape);
}

void send_close(plat::Window* w) {
  testx::send_close_request(plat::XConn::this_thread()->dpy(), plat::window_xid(w));
}

TEST(OpenGLDevice, SetLayoutKeepsTheCompositionsAspectRatio) {
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  OpenGLViewportC* viewport = device.get_viewport();
  viewport->set_viewport(box(0, 0, 640, 480));
  // The layout is the 640 x 480 box widened to the window's shape. At 1000 x 600 the height gives
  // 600 / 480 = 1.25 pixels per unit, so the width spans 1000 / 1.25 = 800 units: 160 extra, 80 on
  // each side. At 640 x 960 the scale is 1 and the extra 480 units go half below and half above.
  const struct {
    int width, height;
    Box2C layout;
  } cases[] = {
      {800, 600, box(0, 0, 640, 480)},
      {1000, 600, box(-80, 0, 720, 480)},
      {640, 960, box(0, -240, 640, 720)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    device.set_layout(0, 0, c.width, c.height);
    expect_box(viewport->get_layout(), c.layout);
    EXPECT_EQ(viewport->get_width(), c.width);
    EXPECT_EQ(viewport->get_height(), c.height);
  }
  // A minimised window's 0 x 0 (or less) changes nothing.
  device.set_layout(0, 0, 0, 0);
  device.set_layout(0, 0, -5, 10);
  // Still the values of the last case in the table, 640 x 960.
  expect_box(viewport->get_layout(), box(0, -240, 640, 720));
  EXPECT_EQ(viewport->get_width(), 640);
  EXPECT_EQ(viewport->get_height(), 960);

  // A resized window reports its size, which becomes the layout.
  plat::move_window(device.get_window(), 0, 0, 100, 50);
  // The resize comes back from the X server at its own pace, so the loop pumps until the new width
  // shows and gives up after five seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (viewport->get_width() != 100 && std::chrono::steady_clock::now() < end)
    pump_stop_messages(10);
  EXPECT_EQ(viewport->get_width(), 100);
  EXPECT_EQ(viewport->get_height(), 50);
  // 50 pixels for 480 units makes 100 pixels span 960 units. That is 320 more than 640, so 160 go
  // on each side.
  expect_box(viewport->get_layout(), box(-160, 0, 800, 480));
}

TEST(OpenGLDevice, EscapeAndClosePostTheStopMessageOncePerEvent) {
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  send_escape(device.get_window());
  send_escape(device.get_window());
  send_close(device.get_window());
  // Two Escapes and one close request make three. The pump goes on for the whole 300 ms, so a
  // message posted twice for one event would show.
  EXPECT_EQ(pump_stop_messages(300), 3);

  // A child window leaves its keys and its closing to the parent.
  plat::WindowDesc parent_desc;
  parent_desc.width = 80;
  parent_desc.height = 60;
  plat::Window* parent = plat::create_window(parent_desc);
  ASSERT_NE(parent, nullptr);
  OpenGLDeviceC child;
  ASSERT_TRUE(child.init(nullptr, parent, 1, DEVICE_MODE_CHILD, 80, 60, 0, nullptr));
  // 27 is the character code of Escape. The messages go straight to the child's window, so the
  // result does not depend on which window has the keyboard focus.
  plat::send_message(child.get_window(), plat::msg_id(plat::Msg::Char), 27);
  plat::send_message(child.get_window(), plat::msg_id(plat::Msg::Close));
  EXPECT_EQ(pump_stop_messages(100), 0);
  // The child's window lies inside the parent's, so it is destroyed first.
  child.destroy();
  plat::destroy_window(parent);
}

TEST(OpenGLDevice, ChildWindowFollowsItsRectangleAndWidensTheLayoutByItsGrowth) {
  plat::WindowDesc parent_desc;
  parent_desc.width = 300;
  parent_desc.height = 200;
  plat::Window* parent = plat::create_window(parent_desc);
  ASSERT_NE(parent, nullptr);
  {
    // The inner block destroys the child device before its parent window goes.
    OpenGLDeviceC child;
    ASSERT_TRUE(child.init(nullptr, parent, 1, DEVICE_MODE_CHILD, 300, 200, 0, nullptr));
    OpenGLViewportC* viewport = child.get_viewport();
    viewport->set_layout(box(0, 0, 100, 100));
    // Sets the starting point for the growth below: 100 layout units across 100 pixels.
    child.set_layout(0, 0, 100, 100);
    expect_box(viewport->get_layout(), box(0, 0, 100, 100));
    // 100 more pixels across, at one layout unit per pixel: 50 units more on each side.
    child.set_layout(0, 0, 200, 100);
    expect_box(viewport->get_layout(), box(-50, 0, 150, 100));
    EXPECT_EQ(viewport->get_width(), 200);
    int width = 0, height = 0;
    // The child's window itself must have been resized, not only the viewport's numbers.
    plat::client_rect(child.get_window(), &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
  }
  plat::destroy_window(parent);
}

TEST(OpenGLDevice, DevicesShareOneMainContextFromTheFirstWindowToTheLast) {
  // Holds only if no device in this process still has a window open.
  EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), nullptr);
  // On the heap, so that it can be deleted while the second device lives on.
  auto* first = new OpenGLDeviceC;
  OpenGLDeviceC second;
  ASSERT_TRUE(devtest::open_framed(*first, 32, 32));
  plat::GLContext* main_context = OpenGLDeviceC::get_main_gl_context();
  ASSERT_NE(main_context, nullptr);
  ASSERT_TRUE(devtest::open_framed(second, 32, 32));
  EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), main_context);

  first->activate();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures only reserves the name; glIsTexture answers true only once the name has been
  // bound.
  glBindTexture(GL_TEXTURE_2D, texture);
  second.activate();
  EXPECT_TRUE(glIsTexture(texture)) << "the second device sees the first one's texture";

  delete first;  // destroys its window
  // The main context outlives the device whose window came first, and the texture made there stays
  // valid. It goes only when the last window does.
  EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), main_context);
  second.activate();
  EXPECT_TRUE(glIsTexture(texture));
  second.destroy();
  EXPECT_EQ(second.get_window(), nullptr);
  EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), nullptr);
}

TEST(OpenGLDevice, FullScreenTakesTheFirstFittingModeOrSaysWhyNot) {
  const int bpp = plat::screen_bits_per_pixel();
  // A colour depth that differs from the screen's, so modes listed with it do not fit.
  const int other = bpp == 16 ? 32 : 16;
  // All cases ask for 640 x 480. In the third, 800 x 600 has the wrong depth and 320 x 240 is too
  // small, so no mode is left to try. In the fourth the mode fits but setting it fails, which
  // gives a different message.
  const struct {
    std::vector<plat::DisplayMode> modes;
    bool set_succeeds;
    bool ok;
    const char* box_text;
  } cases[] = {
      // The first mode of the list is a candidate too.
      {{{640, 480, bpp, 60, 0}}, true, true, nullptr},
      {{{640, 480, bpp, 60, 0}, {800, 600, other, 60, 1}, {1024, 768, bpp, 60, 2}}, true, true,
       nullptr},
      {{{800, 600, other, 60, 0}, {320, 240, bpp, 60, 1}},
       true,
       false,
       "[Error!] Could not find proper display settigs for fullscreen display."},
      {{{1024, 768, bpp, 60, 0}},
       false,
       false,
       "[Error!] Cannot change to requested fullscreen display mode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modes.size() << " modes, set " << c.set_succeeds);
    plat::inject_display_modes(c.modes, c.set_succeeds);
    OpenGLDeviceC device;
    device.get_viewport()->set_viewport(box(0, 0, 640, 480));
    // The error box's text arrives on stderr in the tests, so it can be compared there.
    testing::internal::CaptureStderr();
    const bool ok = device.init(nullptr, nullptr, 0, DEVICE_MODE_FULLSCREEN, 640, 480, 0, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_NE(device.get_window(), nullptr);
      EXPECT_TRUE(plat::display_mode_changed());
      // The picture keeps the requested size, whatever the mode's.
      EXPECT_EQ(device.get_viewport()->get_width(), 640);
      EXPECT_EQ(device.get_viewport()->get_height(), 480);
      device.destroy();
      EXPECT_FALSE(plat::display_mode_changed()) << "destroy restores the display mode";
    } else {
      EXPECT_NE(err.find(c.box_text), std::string::npos) << err;
      EXPECT_EQ(device.get_window(), nullptr) << "the window is destroyed";
      EXPECT_EQ(OpenGLDeviceC::get_main_gl_context(), nullptr);
      EXPECT_FALSE(plat::display_mode_changed());
    }
    // Only EXPECT checks stand between the injection and this call, so a failed check cannot skip
    // it and leave the made-up modes to later tests.
    plat::clear_injected_display_modes();
  }
}

TEST(OpenGLDevice, SwitchesAnOpenWindowToFullScreenAndBack) {
  const int bpp = plat::screen_bits_per_pixel();
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  OpenGLViewportC* viewport = device.get_viewport();

  plat::inject_display_modes({{1024, 768, bpp, 60, 0}}, true);
  testing::internal::CaptureStderr();
  // The only mode, 1024 x 768, is smaller than the request, so the call fails and the display mode
  // stays unchanged.
  EXPECT_FALSE(device.set_fullscreen(1280, 1024, 0));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "[Error!] Could not find proper display settigs for fullscreen display."),
            std::string::npos);
  EXPECT_FALSE(plat::display_mode_changed());

  ASSERT_TRUE(device.set_fullscreen(800, 600, 0));
  EXPECT_TRUE(plat::display_mode_changed());
  // Unlike init, which keeps the requested size, switching an open window gives the picture the
  // size of the mode found for 800 x 600.
  EXPECT_EQ(viewport->get_width(), 1024) << "the picture takes the whole mode";
  EXPECT_EQ(viewport->get_height(), 768);
  // 1024 x 768 is 16 times 64 x 48 in both directions, so the shape is the same and the layout
  // gains nothing.
  expect_box(viewport->get_layout(), box(0, 0, 64, 48));

  ASSERT_TRUE(device.set_windowed());
  EXPECT_FALSE(plat::display_mode_changed());
  EXPECT_EQ(viewport->get_width(), 64);
  EXPECT_EQ(viewport->get_height(), 48);
  expect_box(viewport->get_layout(), box(0, 0, 64, 48));
  plat::clear_injected_display_modes();
}

TEST(OpenGLDevice, EndDrawRestoresWhatTheEffectsChanged) {
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  device.activate();
  // Switched off beforehand so that the check after begin_draw proves that begin_draw turns depth
  // writing on.
  glDepthMask(GL_FALSE);
  std::array<double, 16> projection{}, modelview{};
  glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());

  device.begin_draw();
  GLboolean depth_writing = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writing);
  EXPECT_TRUE(depth_writing);
  // Acts as an effect that leaves blending on and both matrices altered; end_draw has to undo all
  // of it.
  glEnable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScaled(2, 2, 2);
  glMatrixMode(GL_MODELVIEW);
  glTranslated(1, 2, 3);
  device.end_draw();

  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  std::array<double, 16> after{};
  glGetDoublev(GL_PROJECTION_MATRIX, after.data());
  // Compared exactly, without tolerance: the matrices must come back as they were, not be
  // recomputed.
  EXPECT_EQ(after, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, after.data());
  EXPECT_EQ(after, modelview);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writing);
  EXPECT_TRUE(depth_writing) << "as it was saved, after begin_draw switched it on";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(OpenGLDevice, InfoDialogListsTheDrawingLibrary) {
  OpenGLDeviceC device;
  ASSERT_TRUE(devtest::open_framed(device, 64, 48));
  device.activate();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(device.show_info_dialog()) << "the test seam answers OK";
  const std::string err = testing::internal::GetCapturedStderr();
  // The GL_ after the last heading makes sure that the extension list is not empty.
  for (const char* part : {"VENDOR:\n", "\n\nRENDERER:\n", "\n\nVERSION:\n", "\n\nEXTENSIONS:\nGL_"})
    EXPECT_NE(err.find(part), std::string::npos) << part;
}

TEST(OpenGLDevice, InitWithoutAWindowModeFails) {
  OpenGLDeviceC device;
  // Neither 0 nor 5 is accepted as a window mode, and a refused init leaves the device without a
  // window.
  EXPECT_FALSE(device.init(nullptr, nullptr, 0, 0, 64, 48, 0, nullptr));
  EXPECT_FALSE(device.init(nullptr, nullptr, 0, 5, 64, 48, 0, nullptr));
  EXPECT_EQ(device.get_window(), nullptr);
}

// A window the driver could not draw (wider or taller than GL_MAX_VIEWPORT_DIMS; without the
// check llvmpipe crashes at the first frame of a 32767 x 32767 window) makes init fail, and
// the device opens at a size that fits afterwards.
TEST(OpenGLDevice, WindowBeyondTheViewportLimitFailsInit) {
  GLint dims[2] = {0, 0};
  {
    // The limits can be read only with a current context, so a small window is opened first and
    // closed again at the end of the block.
    OpenGLDeviceC probe;
    ASSERT_TRUE(devtest::open_framed(probe, 64, 48));
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  }
  ASSERT_GT(dims[0], 0);
  // Keeps 32767 above the width limit, so the third size is too large on any driver that gets this
  // far.
  ASSERT_LT(dims[0], 32767);
  // The first two sizes exceed the limit in one direction only, so width and height are each
  // checked on their own.
  const std::array<std::array<int, 2>, 3> sizes = {
      {{dims[0] + 1, 32}, {32, dims[1] + 1}, {32767, 32767}}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    OpenGLDeviceC device;
    EXPECT_FALSE(devtest::open_framed(device, size[0], size[1]));
    EXPECT_EQ(device.get_window(), nullptr);
  }
  OpenGLDeviceC device;
  EXPECT_TRUE(devtest::open_framed(device, 64, 48));
  EXPECT_NE(device.get_window(), nullptr);
}

TEST(OpenGLDevice, DescriptorMakesDevices) {
  PluginClass::ClassDescC* desc = get_opengl_device_desc();
  EXPECT_EQ(desc->get_class_type(), CLASS_TYPE_DEVICE);
  EXPECT_EQ(desc->get_class_uid(), CLASS_UID_OPENGL_DEVICE);
  EXPECT_EQ(desc->get_class_kind(), CLASS_KIND_GFX_DEVICE);
  EXPECT_STREQ(desc->get_name(), "OpenGL Device Driver");
  EXPECT_EQ(desc->get_required_device(0), CLASS_UID_NULL);
  DataObjectC* object = desc->create();
  // The cast is unchecked; it relies on the descriptor's class type being CLASS_TYPE_DEVICE.
  auto* device = static_cast<DeviceC*>(object);
  EXPECT_TRUE(device->is_device());
  EXPECT_EQ(device->get_class_uid(), CLASS_UID_OPENGL_DEVICE);
  DeviceC* viewport = device->query_interface(CLASS_KIND_GFX_VIEWPORT);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->get_class_kind(), CLASS_KIND_GFX_VIEWPORT);
  DeviceC* guidi = device->query_interface(CLASS_KIND_GFX_GUIDI);
  ASSERT_NE(guidi, nullptr);
  EXPECT_EQ(guidi->get_class_kind(), CLASS_KIND_GFX_GUIDI);
  EXPECT_EQ(device->query_interface(CLASS_KIND_GFX_BUFFER), nullptr);
  // The device is the only object released here; the viewport and guidi obtained from it are not
  // released separately.
  DataObjectC::release(object);
}

}  // namespace
