// Benchmark of the default composition. Prints, measured side by side in one run:
//   - the player's load of the document file against a plain read of the same bytes
//     (medians over several rounds, and their ratio);
//   - the frames per second of a fixed number of frames drawn by the player's own frame
//     loop in a window at the document's size, spread evenly over the whole composition.
// Needs an X server with GLX (scripts/bench runs it under Xvfb). Exit code 0 when both
// measurements ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_player.hpp"
#include "platform/fs.hpp"
#include "platform/x11.hpp"

namespace {

constexpr int LOAD_ROUNDS = 20;
constexpr int32_t FRAME_COUNT = 300;

using bench::BenchPlayerC;
using bench::median;
using bench::seconds_between;

void bind_classes(PlayerC& player) { bench::bind_classes(player, BENCH_PLUGINS); }

// Alternates a plain read of the file with the player's load of it. False when either fails.
bool bench_load(const char* path) {
  // Reloading in one player keeps adding the document's devices, so the rounds use a player
  // of their own that never runs.
  PlayerC player;
  bind_classes(player);
  player.init(nullptr, 0);
  std::vector<double> reads, loads;
  size_t bytes = 0;
  for (int round = 0; round < LOAD_ROUNDS; ++round) {
    std::vector<uint8_t> data;
    const int64_t t0 = plat::performance_counter();
    const bool read = plat::read_whole_file(path, data);
    const int64_t t1 = plat::performance_counter();
    const int32_t status = player.load_document(path);
    const int64_t t2 = plat::performance_counter();
    if (!read || status != 0) {
      std::fprintf(stderr, "document_bench: cannot %s %s (status %d)\n",
                   read ? "load" : "read", path, int(status));
      return false;
    }
    bytes = data.size();
    reads.push_back(seconds_between(t0, t1));
    loads.push_back(seconds_between(t1, t2));
  }
  const double read_s = median(reads), load_s = median(loads);
  std::printf("document      %s, %zu bytes\n", path, bytes);
  std::printf("plain read    %10.3f ms (median of %d)\n", read_s * 1e3, LOAD_ROUNDS);
  std::printf("document load %10.3f ms (median of %d)\n", load_s * 1e3, LOAD_ROUNDS);
  std::printf("load / read   %10.1f\n", read_s > 0.0 ? load_s / read_s : 0.0);
  return true;
}

bool bench_frames(const char* path) {
  BenchPlayerC player(FRAME_COUNT);
  bind_classes(player);
  player.init(nullptr, 0);
  if (player.load_document(path) != 0) {
    std::fprintf(stderr, "document_bench: cannot load %s\n", path);
    return false;
  }
  const DemoSceneC* scene = player.get_scene();
  const int32_t width = scene->get_width(), height = scene->get_height();
  if (player.run() != 0 || player.get_frames() < FRAME_COUNT) {
    std::fprintf(stderr, "document_bench: the frame loop did not run its %d frames\n",
                 int(FRAME_COUNT));
    return false;
  }
  const double seconds = player.get_loop_seconds();
  std::printf("frames        %d at %d x %d in %.3f s\n", int(FRAME_COUNT), int(width),
              int(height), seconds);
  std::printf("frame rate    %10.1f frames per second\n",
              seconds > 0.0 ? FRAME_COUNT / seconds : 0.0);
  return true;
}

}  // namespace

int main() {
  plat::x11_process_init();
  const bool loaded = bench_load(BENCH_DOCUMENT);
  const bool drawn = loaded && bench_frames(BENCH_DOCUMENT);
  return loaded && drawn ? 0 : 1;
}
