/*
 * Renders chosen moments of a document and hands back their pixels. shoot prepares the player,
 * binds classes, loads the document and runs it; the run reaches shoot_all through the message
 * hook, which fills frames_ for shoot to return. Classes are bound before the document is loaded,
 * and drawing waits for the running loop.
 */
#include "tests/support/composition_shot.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "launcher/startup.hpp"
#include "platform/x11.hpp"
#include "player/demo_host.hpp"
#include "player/demo_scene.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"

namespace composition_shot {

namespace {
// Colour, depth, stencil and accumulation, as the player clears every frame.
constexpr uint32_t CLEAR_ALL = 15;
}  // namespace

// The shot_ flag keeps the drawing to the first call, while every call answers with the stop
// message.
bool ShotPlayerC::dispatch_device_message(plat::Window*, uint32_t& id) {
  if (!shot_) {
    shot_ = true;
    shoot_all();
  }
  id = DEVICE_STOP_MESSAGE;
  return true;
}

void ShotPlayerC::shoot_all() {
  DemoSceneC* scene = get_scene();
  auto* device =
      static_cast<GfxDeviceC*>(get_device_set()->find_by_super_class(CLASS_KIND_GFX_DEVICE));
  // Without a scene or graphics device frames_ stays empty, so a successful run can still yield no
  // frames.
  if (!scene || !device) return;
  TimeBaseC time_base(scene->get_tempo(), scene->get_value_b(), scene->get_value_c());
  const double rate = ticks_per_second(scene->get_tempo(), scene->get_value_b());
  for (double seconds : seconds_) {
    time_base.set_frame_word(1);
    device->activate();
    device->begin_frame();
    device->clear(CLEAR_ALL, scene->get_layout_color(), 1.0f, 0);
    device->begin_draw();
    // The tick is cut toward zero: at 50 ticks per second, 1.25 s gives 62.5 and draws tick 62.
    render_scene(scene, int32_t(std::trunc(seconds * rate)), get_device_set(), &time_base);
    device->end_draw();
    device->end_frame();
    FrameC frame;
    frame.seconds = seconds;
    frame.width = scene->get_width();
    frame.height = scene->get_height();
    std::vector<uint8_t> rgb(size_t(frame.width) * size_t(frame.height) * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows are packed without padding to match rgb; with OpenGL's default alignment of 4, a width
    // of 5 would take 16 bytes per row instead of 15 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    frame.pixels.reserve(rgb.size() / 3);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      frame.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    frames_.push_back(std::move(frame));
    // Comes after the read, since a buffer swap leaves the back buffer's contents undefined.
    device->flush();
  }
}

void bind_classes(PlayerC& player, const std::string& plugin_paths) {
  for (PluginClass::ClassDescC* desc : builtin_classes()) player.add_class(desc);
  size_t start = 0;
  while (start <= plugin_paths.size()) {
    // A missing ':' gives npos, which min cuts to the length; "a:b" yields [0,1) and [2,3), then
    // start becomes 4 and the loop ends. Empty pieces are skipped.
    const size_t end = std::min(plugin_paths.find(':', start), plugin_paths.size());
    if (end > start) load_plugin_file(plugin_paths.substr(start, end - start).c_str(), player);
    start = end + 1;
  }
}

std::vector<FrameC> shoot(const char* document, const std::string& plugin_paths,
                          const std::vector<double>& seconds) {
  plat::x11_process_init();
  ShotPlayerC player(seconds);
  bind_classes(player, plugin_paths);
  player.init(nullptr, 0);
  if (player.load_document(document) != 0) return {};
  if (player.run() != 0) return {};
  return player.get_frames();
}

}  // namespace composition_shot
