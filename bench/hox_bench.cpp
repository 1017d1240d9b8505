// The HOX scene importer's load of its document chunks (the chunk read, the stream image's
// load, the after-load pass and the camera list) against a plain copy of the same bytes,
// and against the bare stream load of the image inside them. No X needed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"
#include "player/chunk_writer.hpp"
#include "player/mem_chunk_reader.hpp"
#include "plugins/hox/hox_scene_import.hpp"

namespace {

constexpr int MESHES = 400;
constexpr int VERTICES = 256;

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
double MedianMs(int rounds, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    run();
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Meshes of a strip of triangles each, under groups of eight, and two cameras.
SmartPointer<Node> MakeScene() {
  SmartPointer<Node> root(new Node);
  Node* group = nullptr;
  for (int m = 0; m < MESHES; ++m) {
    if (m % 8 == 0) {
      group = new Node;
      root->AddChild(group);
    }
    auto* positions = new SmartVector3fDataContainer(VERTICES);
    auto* normals = new SmartVector3fDataContainer(VERTICES);
    auto* uvs = new SmartVector2fDataContainer(VERTICES);
    const int triangles = VERTICES - 2;
    auto* indices = new SmartIntDataContainer(3 * triangles);
    for (int i = 0; i < VERTICES; ++i) {
      positions->GetElements()[size_t(i)] = Vector3(float(i / 2), float(i % 2), float(m));
      normals->GetElements()[size_t(i)] = Vector3(0, 0, 1);
    }
    for (int t = 0; t < triangles; ++t)
      for (int k = 0; k < 3; ++k) indices->GetElements()[size_t(3 * t + k)] = t + k;
    group->AddChild(new TriMesh(VERTICES, positions, normals, nullptr, uvs, triangles, indices));
  }
  root->AddChild(new CameraNode(new Camera));
  root->AddChild(new CameraNode(new Camera));
  return root;
}

}  // namespace

int main() {
  HoxSceneImportC source;
  source.set_scene_root(MakeScene());
  MemChunkWriterC writer;
  writer.open_memory(nullptr, 0);
  source.save(&writer);
  const std::vector<uint8_t> chunks = writer.get_data();

  bool ok = true;
  const double load = MedianMs(9, [&] {
    MemChunkReaderC reader(nullptr);
    reader.open_memory(chunks.data(), uint32_t(chunks.size()), nullptr, 0);
    HoxSceneImportC importer;
    ok = ok && importer.load(&reader) == CHUNK_OK && importer.get_camera_count() == 2;
  });

  std::vector<uint8_t> image;
  {
    Stream stream;
    stream.Insert(source.get_scene_root());
    stream.SaveToMemory(image);
  }
  const double bare = MedianMs(9, [&] {
    Stream stream;
    ok = ok && stream.Load(0, int(image.size()), image.data());
  });

  // A copy of a few hundred kilobytes is far below the timer's resolution: copied 100 times.
  std::vector<uint8_t> copy(chunks.size());
  const double copy100 = MedianMs(9, [&] {
    for (int i = 0; i < 100; ++i) std::memcpy(copy.data(), chunks.data(), chunks.size());
  }) / 100.0;
  if (!ok) {
    std::fprintf(stderr, "the scene did not load\n");
    return 1;
  }
  std::printf("scene chunks: %zu bytes, %d meshes\n", chunks.size(), MESHES);
  bench::print_figure("HOX scene chunk load vs memcpy", load, copy100, "ms");
  bench::print_ratio("HOX scene chunk load vs the bare stream load", load, bare, "ms", 2.0);
  return 0;
}
