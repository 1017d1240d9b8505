// Frame cost of the default composition, at 640 x 480 (in a window) and at 1280 x 1024 (full
// screen, the composition scaled), each figure measured side by side with its floor in one
// run, alternating the two over a few rounds and comparing medians:
//   - the frames of the blur's stretch against the same frames with the blur's layer hidden;
//   - frames spread over the whole composition against a minimal program's frames that draw,
//     frame for frame, the same number of blended textured quads at the same places and
//     sizes as the effects the composition draws (their bounding boxes, surveyed from a run
//     of the composition before).
// Needs an X server with GLX and a display mode of 1280 x 1024 (scripts/bench runs it under
// Xvfb).
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_player.hpp"
#include "bench/ratio.hpp"
#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"
#include "player/demo_host.hpp"

namespace {

constexpr int ROUNDS = 3;
constexpr int32_t BLUR_FRAMES = 60;
constexpr int32_t COMPOSITION_FRAMES = 120;

struct SizeC {
  int32_t width, height;
  bool full_screen;
};

// A quad in window pixels.
struct QuadC {
  float x0, y0, x1, y1;
};
using FrameQuadsC = std::vector<std::vector<QuadC>>;

// The layer that holds the blur, or null.
EffectLayerC* blur_layer(const DemoSceneC* scene) {
  for (uint32_t l = 0; l < scene->get_layer_count(); ++l) {
    EffectLayerC* layer = scene->get_layer(l);
    for (uint32_t e = 0; layer && e < layer->get_effect_count(); ++e)
      if (std::strcmp(layer->get_effect(e)->get_class_name(), "Blur") == 0) return layer;
  }
  return nullptr;
}

// The stretch of the composition where the blur layer's first effect is visible, as
// fractions of the composition's length; false without a blur.
bool blur_stretch(const DemoSceneC* scene, double* from, double* to) {
  const EffectLayerC* layer = blur_layer(scene);
  const TimelineC* timeline = layer ? layer->get_effect(0)->get_timeline() : nullptr;
  if (!timeline || timeline->get_key_count() < 2 || scene->get_end_time() <= 0) return false;
  const double start = double(timeline->get_key_time(0)) + layer->get_timeline()->get_offset();
  const double end = double(timeline->get_key_time(1)) + layer->get_timeline()->get_offset();
  *from = start / scene->get_end_time();
  *to = end / scene->get_end_time();
  return *to > *from;
}

// Binds the classes, sets the size up and loads the document; false when it does not load.
bool load(PlayerC& player, const SizeC& size) {
  bench::bind_classes(player, BENCH_PLUGINS);
  player.init(nullptr, size.full_screen ? 1 : 0);
  if (size.full_screen) player.set_resolution(size.width, size.height);
  return player.load_document(BENCH_DOCUMENT) == 0;
}

// Milliseconds per frame of `frames` frames over the fractions `from` to `to` of the
// composition, with the blur's layer hidden or not; negative when they could not be drawn.
double composition_frames(const SizeC& size, int32_t frames, double from, double to,
                          bool hide_blur) {
  bench::BenchPlayerC player(frames, from, to);
  if (!load(player, size)) return -1.0;
  if (hide_blur) {
    EffectLayerC* layer = blur_layer(player.get_scene());
    if (!layer) return -1.0;
    layer->get_timeline()->set_offset(INT32_MAX);  // no tick of the composition reaches it
  }
  if (player.run() != 0 || player.get_frames() < frames) return -1.0;
  return player.get_loop_seconds() * 1000.0 / frames;
}

// The bench player that notes, after each frame, the window rectangles of the effects the
// frame drew (their bounding boxes in layout units, scaled to the window).
class SurveyPlayerC : public bench::BenchPlayerC {
 public:
  SurveyPlayerC(int32_t frames, const SizeC& size)
      : BenchPlayerC(frames), frame_count_(frames), size_(size) {}

  int32_t get_music_time() override {
    if (get_frames() > 0) note(tick_);
    const int32_t ms = BenchPlayerC::get_music_time();
    const DemoSceneC* scene = get_scene();
    tick_ = int32_t(std::trunc(double(ms) *
                               ticks_per_second(scene->get_tempo(), scene->get_value_b()) * 0.001));
    return ms;
  }
  const FrameQuadsC& get_quads() const { return quads_; }

 protected:
  bool dispatch_device_message(plat::Window* window, uint32_t& id) override {
    if (get_frames() >= frame_count_ && int32_t(quads_.size()) < frame_count_) note(tick_);
    return BenchPlayerC::dispatch_device_message(window, id);
  }

 private:
  void note(int32_t tick) {
    const DemoSceneC* scene = get_scene();
    const float sx = float(size_.width) / float(std::max(scene->get_width(), 1));
    const float sy = float(size_.height) / float(std::max(scene->get_height(), 1));
    std::vector<QuadC> frame;
    for_each_visible_effect(scene, tick, [&](LayerEffectC* effect, int32_t) {
      const Box2C box = effect->get_bbox().normalize();
      const float x0 = std::clamp(box.corner[0].x * sx, 0.0f, float(size_.width));
      const float x1 = std::clamp(box.corner[1].x * sx, 0.0f, float(size_.width));
      const float y0 = std::clamp(box.corner[0].y * sy, 0.0f, float(size_.height));
      const float y1 = std::clamp(box.corner[1].y * sy, 0.0f, float(size_.height));
      if (x1 > x0 && y1 > y0) frame.push_back({x0, y0, x1, y1});
    });
    quads_.push_back(std::move(frame));
  }

  int32_t frame_count_;
  SizeC size_;
  int32_t tick_ = 0;
  FrameQuadsC quads_;
};

intptr_t floor_proc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

// The floor of the composition's frames: a window of the same size and pixel format, and per
// frame a clear, the frame's quads textured and blended, and a swap. Milliseconds per frame,
// negative when the window or its context could not be made.
double floor_frames(const SizeC& size, const FrameQuadsC& frames) {
  static constexpr plat::PixelFormat FORMAT = {32, 8, 24, 8, true};
  plat::WindowDesc desc;
  desc.width = size.width;
  desc.height = size.height;
  desc.title = "floor";
  desc.gl_format = &FORMAT;
  desc.proc = &floor_proc;
  plat::Window* window = plat::create_window(desc);
  if (!window) return -1.0;
  plat::GLContext* context = plat::gl_create_context(window, nullptr);
  if (!context || !plat::gl_make_current(window, context)) {
    plat::gl_delete_context(context);
    plat::destroy_window(window);
    return -1.0;
  }
  plat::show_window(window, true);
  constexpr int TEXTURE = 256;
  std::vector<uint8_t> texels(TEXTURE * TEXTURE * 4);
  for (int i = 0; i < TEXTURE * TEXTURE; ++i) {
    texels[size_t(i) * 4 + 0] = uint8_t(i * 7);
    texels[size_t(i) * 4 + 1] = uint8_t(i / TEXTURE);
    texels[size_t(i) * 4 + 2] = uint8_t(i % TEXTURE);
    texels[size_t(i) * 4 + 3] = 200;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE, TEXTURE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, size.width, size.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, size.width, 0, size.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.125f, 0.25f, 0.5f, 1.0f);
  const int64_t start = plat::performance_counter();
  for (const std::vector<QuadC>& frame : frames) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    for (const QuadC& q : frame) {
      glTexCoord2f(0, 0);
      glVertex2f(q.x0, q.y0);
      glTexCoord2f(1, 0);
      glVertex2f(q.x1, q.y0);
      glTexCoord2f(1, 1);
      glVertex2f(q.x1, q.y1);
      glTexCoord2f(0, 1);
      glVertex2f(q.x0, q.y1);
    }
    glEnd();
    plat::gl_swap_buffers(window);
  }
  const double seconds = bench::seconds_between(start, plat::performance_counter());
  glDeleteTextures(1, &texture);
  plat::gl_delete_context(context);
  plat::destroy_window(window);
  return frames.empty() ? -1.0 : seconds * 1000.0 / double(frames.size());
}

// The medians of `measure` and `floor` over alternating rounds, printed as a ratio; false
// when a round failed.
template <typename Measure, typename Floor>
bool compare(const char* name, Measure measure, Floor floor, double target) {
  std::vector<double> measured, floors;
  for (int round = 0; round < ROUNDS; ++round) {
    const double m = measure(), f = floor();
    if (m < 0.0 || f < 0.0) {
      std::fprintf(stderr, "frame_bench: %s: a round did not run\n", name);
      return false;
    }
    measured.push_back(m);
    floors.push_back(f);
  }
  bench::print_ratio(name, bench::median(measured), bench::median(floors), "ms/frame", target);
  return true;
}

bool bench_size(const SizeC& size) {
  const std::string at = std::to_string(size.width) + "x" + std::to_string(size.height);
  // Where the blur is, and what the composition's frames draw.
  double from = 0.0, to = 0.0;
  FrameQuadsC quads;
  {
    SurveyPlayerC survey(COMPOSITION_FRAMES, size);
    if (!load(survey, size) || !blur_stretch(survey.get_scene(), &from, &to)) {
      std::fprintf(stderr, "frame_bench: cannot load %s with its blur\n", BENCH_DOCUMENT);
      return false;
    }
    if (survey.run() != 0) return false;
    quads = survey.get_quads();
  }
  size_t count = 0;
  double area = 0.0;
  for (const auto& frame : quads)
    for (const QuadC& q : frame) {
      ++count;
      area += double(q.x1 - q.x0) * double(q.y1 - q.y0);
    }
  std::printf("%s: %.1f quads a frame, covering the window %.2f times\n", at.c_str(),
              double(count) / double(std::max<size_t>(quads.size(), 1)),
              area / double(size.width) / double(size.height) /
                  double(std::max<size_t>(quads.size(), 1)));
  const bool blur = compare(
      ("blur frames " + at).c_str(),
      [&] { return composition_frames(size, BLUR_FRAMES, from, to, false); },
      [&] { return composition_frames(size, BLUR_FRAMES, from, to, true); }, 1.5);
  const bool frames = compare(
      ("composition frame " + at).c_str(),
      [&] { return composition_frames(size, COMPOSITION_FRAMES, 0.0, 1.0, false); },
      [&] { return floor_frames(size, quads); }, 1.5);
  return blur && frames;
}

}  // namespace

int main() {
  plat::x11_process_init();
  bool ok = true;
  for (const SizeC& size : {SizeC{640, 480, false}, SizeC{1280, 1024, true}})
    ok = bench_size(size) && ok;
  return ok ? 0 : 1;
}
