// The metaball surface: the effect's own path (the field on its shared grid, then the cube
// loop over the grid's corner indices) against a straightforward marching cubes written
// here, which evaluates the field and its gradient at the eight corners of every cube
// straight from the balls and uses the same tables. Both polygonise eight balls of radius 12
// on Lissajous paths over the default grid (100 wide, 64 cells a side, threshold 1) for 200
// frames at fixed times, into the same counting sink; their triangles must agree. With a
// display, the frames per second of the effect's whole draw (field, surface and the
// immediate-mode calls into the driver) are printed too.
#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/ratio.hpp"
#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/MarchingCubesTables.hpp"
#include "platform/gl.hpp"
#include "platform/window.hpp"

namespace {

constexpr int FRAMES = 200;
constexpr int CELLS = 64;
constexpr float SIZE = 100.0f;
constexpr float THRESHOLD = 1.0f;
constexpr float RADIUS = 12.0f;

struct Balls {
  float centre[EffectMetaballs::BALL_COUNT][3];
};

Balls At(int frame) {
  const float t = 0.04f * static_cast<float>(frame);
  Balls b;
  for (int k = 0; k < EffectMetaballs::BALL_COUNT; ++k) {
    const float phase = 0.8f * static_cast<float>(k);
    b.centre[k][0] = 28.0f * std::sin(1.1f * t + phase);
    b.centre[k][1] = 28.0f * std::sin(1.7f * t + 2.0f * phase);
    b.centre[k][2] = 28.0f * std::sin(0.9f * t + 3.0f * phase + 1.0f);
  }
  return b;
}

class CountingSink final : public MetaballSink {
 public:
  void Vertex(const float*, const float* p) override {
    ++vertices;
    sum += static_cast<double>(p[0]) + 2.0 * p[1] + 3.0 * p[2];
  }
  int64_t vertices = 0;
  double sum = 0;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Place(EffectMetaballs& m, const Balls& b) {
  for (int k = 0; k < EffectMetaballs::BALL_COUNT; ++k) {
    m.balls[k].enabled = 1;
    m.balls[k].radius = RADIUS;
    for (int a = 0; a < 3; ++a) m.balls[k].centre[a] = b.centre[k][a];
  }
}

// The reference: per cube, every corner's field and gradient from the balls.
void Straightforward(const Balls& balls, CountingSink& sink) {
  const int corners[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
  const float s = RADIUS * RADIUS;
  float position[8][3], value[8], normal[8][3];
  float edgePoint[12][3], edgeNormal[12][3];
  for (int i = 0; i < CELLS; ++i)
    for (int j = 0; j < CELLS; ++j)
      for (int k = 0; k < CELLS; ++k) {
        int index = 0;
        for (int c = 0; c < 8; ++c) {
          const int at[3] = {i + corners[c][0], j + corners[c][1], k + corners[c][2]};
          for (int a = 0; a < 3; ++a)
            position[c][a] = SIZE * static_cast<float>(at[a]) / static_cast<float>(CELLS) - SIZE / 2;
          value[c] = 0;
          normal[c][0] = normal[c][1] = normal[c][2] = 0;
          for (const auto& centre : balls.centre) {
            const float dx = position[c][0] - centre[0], dy = position[c][1] - centre[1], dz = position[c][2] - centre[2];
            float d = dx * dx + dy * dy + dz * dz;
            if (d == 0.0f) d = 0.001f;
            float e = d * d;
            if (e == 0.0f) e = 0.001f;
            value[c] += s / d;
            const float g = s / e;
            normal[c][0] += dx * g;
            normal[c][1] += dy * g;
            normal[c][2] += dz * g;
          }
          if (value[c] < THRESHOLD) index |= 1 << c;
        }
        const int mask = MARCHING_CUBES_EDGES[index];
        if (mask == 0) continue;
        for (int e = 0; e < 12; ++e) {
          if (!(mask & (1 << e))) continue;
          const int a = MARCHING_CUBES_EDGE_ENDS[e][0], b = MARCHING_CUBES_EDGE_ENDS[e][1];
          const float f = (THRESHOLD - value[a]) / (value[b] - value[a]);
          for (int x = 0; x < 3; ++x) {
            edgePoint[e][x] = position[a][x] + f * (position[b][x] - position[a][x]);
            edgeNormal[e][x] = normal[a][x] + f * (normal[b][x] - normal[a][x]);
          }
        }
        const int8_t* row = MARCHING_CUBES_TRIANGLES[index];
        for (int t = 0; t < 15 && row[t] >= 0; t += 3) {
          sink.Vertex(edgeNormal[row[t]], edgePoint[row[t]]);
          sink.Vertex(edgeNormal[row[t + 2]], edgePoint[row[t + 2]]);
          sink.Vertex(edgeNormal[row[t + 1]], edgePoint[row[t + 1]]);
        }
      }
}

intptr_t WindowProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

// Frames per second of the effect's whole draw into a window; 0 without a display.
double DrawnFramesPerSecond() {
  static constexpr plat::PixelFormat FORMAT = {32, 8, 24, 8, true};
  plat::WindowDesc desc;
  desc.width = 640;
  desc.height = 480;
  desc.title = "metaballs_bench";
  desc.gl_format = &FORMAT;
  desc.proc = &WindowProc;
  plat::Window* window = plat::create_window(desc);
  if (!window) return 0;
  plat::GLContext* context = plat::gl_create_context(window, nullptr);
  if (!context || !plat::gl_make_current(window, context)) return 0;
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-60, 60, -45, 45, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  EffectMetaballs m;
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < FRAMES; ++frame) {
    Place(m, At(frame));
    m.Update(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.Draw();
    plat::gl_swap_buffers(window);
  }
  glFinish();
  const double seconds = Seconds(start);
  plat::gl_make_current(nullptr, nullptr);
  plat::gl_delete_context(context);
  plat::destroy_window(window);
  return FRAMES / seconds;
}

}  // namespace

int main() {
  // Warm both paths once, then time each over the same frames.
  EffectMetaballs m;
  CountingSink warm;
  Place(m, At(0));
  m.Update(0);
  m.ComputeField();
  m.Polygonise(warm);
  Straightforward(At(0), warm);

  CountingSink ours, reference;
  auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < FRAMES; ++frame) {
    Place(m, At(frame));
    m.Update(0);
    m.ComputeField();
    m.Polygonise(ours);
  }
  const double oursSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < FRAMES; ++frame) Straightforward(At(frame), reference);
  const double referenceSeconds = Seconds(start);

  const double tolerance = 1e-6 * (std::fabs(reference.sum) + 1.0) + 1e-3 * static_cast<double>(reference.vertices);
  if (ours.vertices != reference.vertices || std::fabs(ours.sum - reference.sum) > tolerance) {
    std::fprintf(stderr, "metaballs_bench: the two paths differ: %lld against %lld vertices, checksum %.6f against %.6f\n",
                 static_cast<long long>(ours.vertices), static_cast<long long>(reference.vertices), ours.sum,
                 reference.sum);
    return 1;
  }
  const double triangles = static_cast<double>(ours.vertices / 3);
  std::printf("metaballs: %.0f triangles over %d frames; effect %.2f ms/frame, straightforward %.2f ms/frame\n",
              triangles, FRAMES, 1000.0 * oursSeconds / FRAMES, 1000.0 * referenceSeconds / FRAMES);
  bench::print_figure("metaballs_triangles_per_second", triangles / oursSeconds, triangles / referenceSeconds,
                      "triangles/s");
  // The effect's time per frame against the reference's: at most a quarter, that is at
  // least four times the triangles per second.
  bench::print_ratio("metaballs_surface", 1000.0 * oursSeconds / FRAMES, 1000.0 * referenceSeconds / FRAMES,
                     "ms/frame", 0.25);

  if (plat::gl_available()) {
    const double fps = DrawnFramesPerSecond();
    if (fps > 0) bench::print_figure("metaballs_draw_fps", fps, FRAMES / oursSeconds, "frames/s");
  }
  return 0;
}
