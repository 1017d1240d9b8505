// Benchmark of the default composition. Prints, measured side by side in one run:
//   - the player's load of the document file against a plain read of the same bytes
//     (medians over several rounds, and their ratio);
//   - the frames per second of a fixed number of frames drawn by the player's own frame
//     loop in a window at the document's size, spread evenly over the whole composition;
//   - the frame time inside the 3D section against the frame time of as many frames of the
//     2D part before it (medians of rounds that alternate the two);
//   - the HOX scene importer's load of the document's scene chunk against a plain copy of
//     the same bytes (medians over several rounds).
// Needs an X server with GLX (scripts/bench runs it under Xvfb). Exit code 0 when every
// measurement ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_player.hpp"
#include "bench/ratio.hpp"
#include "platform/fs.hpp"
#include "player/chunk_writer.hpp"
#include "player/import_list.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_scene_import.hpp"
#include "sdk/file_handle.hpp"
#include "tools/composition_timing.hpp"
// Last: Xlib's macros (Bool among them) would break the engine's headers.
#include "platform/x11.hpp"

namespace {

constexpr int LOAD_ROUNDS = 20;
constexpr int32_t FRAME_COUNT = 300;
constexpr int32_t SECTION_FRAMES = 120;
constexpr int SECTION_ROUNDS = 3;
constexpr int CHUNK_ROUNDS = 20;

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

// The seconds of SECTION_FRAMES frames spread over the fractions `from` to `to` of the
// composition; negative when the document does not play.
double time_frames(const char* path, double from, double to) {
  BenchPlayerC player(SECTION_FRAMES, from, to);
  bind_classes(player);
  player.init(nullptr, 0);
  if (player.load_document(path) != 0 || player.run() != 0 ||
      player.get_frames() < SECTION_FRAMES)
    return -1.0;
  return player.get_loop_seconds();
}

bool bench_sections(const char* path) {
  const double split = composition_timing::SCENE_START / composition_timing::LENGTH;
  const double sceneEnd = composition_timing::SCENE_END / composition_timing::LENGTH;
  std::vector<double> flat, deep;
  for (int round = 0; round < SECTION_ROUNDS; ++round) {
    flat.push_back(time_frames(path, 0.0, split));
    deep.push_back(time_frames(path, split, sceneEnd));
    if (flat.back() <= 0.0 || deep.back() <= 0.0) {
      std::fprintf(stderr, "document_bench: the sections of %s did not play\n", path);
      return false;
    }
  }
  const double flat_ms = median(flat) * 1e3 / SECTION_FRAMES;
  const double deep_ms = median(deep) * 1e3 / SECTION_FRAMES;
  std::printf("2D part       %10.1f frames per second (%d frames, median of %d)\n",
              1e3 / flat_ms, int(SECTION_FRAMES), SECTION_ROUNDS);
  std::printf("3D section    %10.1f frames per second (%d frames, median of %d)\n",
              1e3 / deep_ms, int(SECTION_FRAMES), SECTION_ROUNDS);
  bench::print_figure("document_bench 3D section frame time / 2D part frame time", deep_ms,
                      flat_ms, "ms");
  return true;
}

// The chunks of the document's first HOX scene as its importer saves them; empty when the
// document has none.
std::vector<uint8_t> scene_chunks(const char* path) {
  PlayerC player;
  bind_classes(player);
  player.init(nullptr, 0);
  if (player.load_document(path) != 0) return {};
  ImportListC* files = player.get_import_list();
  for (uint32_t i = 0; i < files->get_file_count(); ++i) {
    ImportableC* importable = files->get_file(int32_t(i))->get_importable();
    if (!importable || !(importable->get_class_uid() == CLASS_UID_HOX_SCENE)) continue;
    MemChunkWriterC writer;
    writer.open_memory(nullptr, 0);
    if (importable->save(&writer) != CHUNK_OK) return {};
    return writer.get_data();
  }
  return {};
}

bool bench_scene_chunk(const char* path) {
  const std::vector<uint8_t> chunks = scene_chunks(path);
  if (chunks.empty()) {
    std::fprintf(stderr, "document_bench: no HOX scene in %s\n", path);
    return false;
  }
  std::vector<double> copies, loads;
  std::vector<uint8_t> copy(chunks.size());
  for (int round = 0; round < CHUNK_ROUNDS; ++round) {
    HoxSceneImportC importer;
    MemChunkReaderC reader(nullptr);
    const int64_t t0 = plat::performance_counter();
    std::memcpy(copy.data(), chunks.data(), chunks.size());
    const int64_t t1 = plat::performance_counter();
    const bool opened =
        reader.open_memory(chunks.data(), uint32_t(chunks.size()), nullptr, 0) == CHUNK_OK;
    const int32_t status = opened ? importer.load(&reader) : CHUNK_IO_ERROR;
    const int64_t t2 = plat::performance_counter();
    if (status != CHUNK_OK || !importer.get_scene_root() || copy != chunks) {
      std::fprintf(stderr, "document_bench: the scene chunk does not load (status %d)\n",
                   int(status));
      return false;
    }
    copies.push_back(seconds_between(t0, t1));
    loads.push_back(seconds_between(t1, t2));
  }
  const double copy_ms = median(copies) * 1e3, load_ms = median(loads) * 1e3;
  std::printf("scene chunk   %zu bytes\n", chunks.size());
  std::printf("plain copy    %10.4f ms (median of %d)\n", copy_ms, CHUNK_ROUNDS);
  std::printf("chunk load    %10.4f ms (median of %d)\n", load_ms, CHUNK_ROUNDS);
  bench::print_figure("document_bench HOX scene chunk load / plain copy", load_ms, copy_ms, "ms");
  return true;
}

}  // namespace

int main() {
  plat::x11_process_init();
  const bool loaded = bench_load(BENCH_DOCUMENT);
  const bool drawn = loaded && bench_frames(BENCH_DOCUMENT);
  const bool sections = loaded && bench_sections(BENCH_DOCUMENT);
  const bool chunk = loaded && bench_scene_chunk(BENCH_DOCUMENT);
  return loaded && drawn && sections && chunk ? 0 : 1;
}
