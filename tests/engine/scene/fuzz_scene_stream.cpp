// Scene images come from documents: loading any bytes must be safe and leak nothing;
// whatever loads runs one frame on every top-level spatial, opens every string tree, and
// saves, loads and saves again to the same image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SceneSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Geometry.hpp"
#include "engine/scene/RayHit.hpp"

namespace {

// Opens deferred nodes down the tree, up to a budget of nodes (shared objects appear once
// per path).
void ExpandAll(const StringTree& tree, int& budget) {
  for (int i = 0; i < tree.GetChildCount() && budget > 0; ++i) {
    const StringTree* child = tree.GetChild(i);
    if (child == nullptr) continue;
    --budget;
    if (child->IsDeferred()) {
      std::unique_ptr<StringTree> expanded = child->Expand();
      if (expanded == nullptr || expanded->GetString(0) == nullptr) std::abort();
      ExpandAll(*expanded, budget);
    } else {
      ExpandAll(*child, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Stream stream;
  // Inputs that begin with a file's header line load at the version it names.
  const bool withHeader = size >= Stream::HEADER_SIZE && std::memcmp(data, Stream::HEADER, 16) == 0;
  const bool loaded = withHeader ? stream.LoadWithHeader(static_cast<int>(size), data)
                                 : stream.Load(0, static_cast<int>(size), data);
  if (!loaded) {
    if (stream.GetObjectCount() != 0) std::abort();
    return 0;
  }
  LogRenderer renderer;
  SmartPointer<Camera> camera(new Camera);
  renderer.SetCamera(camera);
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    Object* object = stream.GetObjectAt(i);
    if (auto* spatial = static_cast<Spatial*>(object->CastTo(Spatial::TYPE))) RunFrame(*spatial, 0.5f, renderer);
    std::unique_ptr<StringTree> tree = object->GetStringTree(true);
    int budget = 20000;
    ExpandAll(*tree, budget);
  }
  SceneLog().clear();
  std::vector<uint8_t> first, second;
  if (!stream.SaveToMemory(first)) std::abort();
  Stream again;
  if (!again.Load(0, static_cast<int>(first.size()), first.data())) std::abort();
  if (!again.SaveToMemory(second) || second != first) std::abort();

  // What a load's caller does next (this changes the image, so it comes after the
  // comparison): the after-load pass, twice in one registration and once more in another,
  // as a caller may, then normals and a pick.
  stream.RegisterAll();
  stream.FinishLoad();
  stream.FinishLoad();
  stream.ClearRegistry();
  stream.RegisterAll();
  stream.FinishLoad();
  stream.ClearRegistry();
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    auto* geometry = static_cast<Geometry*>(stream.GetObjectAt(i)->CastTo(Geometry::TYPE));
    if (geometry == nullptr) continue;
    geometry->ComputeNormals();
    std::vector<RayHit*> hits;
    geometry->CollectRayHits({0.25f, 0.25f, 5.0f}, {0.0f, 0.0f, -1.0f}, hits);
    for (RayHit* hit : hits) delete hit;
  }
  return 0;
}
