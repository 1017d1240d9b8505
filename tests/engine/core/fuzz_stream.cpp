// Engine stream images come from documents and files: loading any bytes must be safe and
// leak nothing, and whatever loads must save, load and save again to the same image. What
// loads is then bound and published under a pushed player-context record, and its
// animation controllers are updated at a few times, as the 3D scene player would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SampleClasses.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/IKController.hpp"
#include "engine/extras/ParticleController.hpp"
#include "engine/extras/Particles.hpp"
#include "engine/extras/PointController.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/RayHit.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/ClodMesh.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "sdk/time_base.hpp"
#include "tests/support/engine/PlayerContextDoubles.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"

namespace {

// What runs on a loaded Bezier mesh after the load sees the loaded data too: tessellation
// at the first levels (for meshes of a few patches), a pick and the expanded trees.
void ExerciseBezierMeshes(Stream& stream) {
  stream.RegisterAll();
  std::vector<BezierMesh*> meshes;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (object->IsDerivedFrom(BezierMesh::TYPE)) meshes.push_back(static_cast<BezierMesh*>(object));
  }
  stream.ClearRegistry();
  for (BezierMesh* mesh : meshes) {
    auto pick = [mesh] {
      std::vector<RayHit*> hits;
      mesh->CollectRayHits(Vector3(0.25f, 0.5f, 10.0f), Vector3(0.0f, 0.0f, -1.0f), hits);
      for (RayHit* hit : hits) delete hit;
    };
    pick();
    if (mesh->GetPatchQuantity() <= 64)
      for (int level = 0; level <= 3; ++level) mesh->SetTessellationLevel(level);
    mesh->ComputeWorldTransform(0.0f);
    mesh->ComputeWorldBound();
    pick();
    auto tree = mesh->GetStringTree(true);
    for (int i = 0; i < tree->GetChildCount(); ++i) {
      StringTree* child = tree->GetChild(i);
      if (!child) continue;
      if (child->IsDeferred()) child->Expand();
      for (int j = 0; j < child->GetChildCount(); ++j)
        if (child->GetChild(j) && child->GetChild(j)->IsDeferred()) child->GetChild(j)->Expand();
    }
  }
}

void RunPlayerPasses(Stream& stream) {
  TimeBaseC timeBase(120, 4, 2);
  engine_test::RecordingSceneParams params;
  PlayerContext record(PlayerContext::Publish);
  record.timeBase = &timeBase;
  record.sceneParams = &params;
  PlayerContextScope scope(record);
  stream.RegisterAll();
  std::vector<SmartPointer<Object>> objects;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) objects.emplace_back(stream.GetRegisteredAt(i));
  stream.ClearRegistry();
  for (Object* object : objects) object->BindFileHandles(&record);
  for (Object* object : objects) object->PublishParams(&record);
  for (float seconds : {-1.5f, 0.0f, 0.3f, 1.25f, 40.0f}) {
    for (Object* object : objects)
      if (object->IsDerivedFrom(OstiController::TYPE)) static_cast<OstiController*>(object)->Update(seconds);
  }
  for (Object* object : objects) {
    auto tree = object->GetStringTree(true);
    if (tree->GetString(0) == nullptr) std::abort();
  }
}

// A loaded scene of the extras runs as a frame would: each of their controllers at
// two times (the solver, the skin, the particle and point motion), the particles' quads
// placed and the level-of-detail selection made for a camera, and the trees expanded.
void ExerciseExtras(Stream& stream) {
  stream.RegisterAll();
  std::vector<SmartPointer<Object>> objects;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) objects.emplace_back(stream.GetRegisteredAt(i));
  stream.ClearRegistry();
  SmartPointer<Camera> camera(new Camera);
  camera->SetFrame({0.0f, 0.0f, 5.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
  for (const SmartPointer<Object>& object : objects) {
    const bool extrasController = object->IsDerivedFrom(IKController::TYPE) ||
                                  object->IsDerivedFrom(SkinController::TYPE) ||
                                  object->IsDerivedFrom(ParticleController::TYPE) ||
                                  object->IsDerivedFrom(PointController::TYPE);
    if (extrasController)
      for (float time : {0.5f, 1.25f}) static_cast<Controller*>(object.Get())->Update(time);
    if (auto* particles = static_cast<Particles*>(object->CastTo(Particles::TYPE))) {
      particles->PlaceQuads(*camera);
      particles->RefreshMeshNormals();
      particles->RefreshMeshColours();
    }
    if (auto* lod = static_cast<DlodNode*>(object->CastTo(DlodNode::TYPE))) lod->SelectChild(camera->GetLocation());
    if (object->IsDerivedFrom(Controller::TYPE) || object->IsDerivedFrom(Particles::TYPE)) {
      auto tree = object->GetStringTree(true);
      for (int i = 0; i < tree->GetChildCount(); ++i)
        if (tree->GetChild(i) && tree->GetChild(i)->IsDeferred()) tree->GetChild(i)->Expand();
    }
  }
}

// A loaded level-of-detail mesh goes to its last record and back, so that the record
// checks and the level changes see the loaded data.
void ExerciseClodMeshes(Stream& stream) {
  stream.RegisterAll();
  std::vector<ClodMesh*> meshes;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (object->IsDerivedFrom(ClodMesh::TYPE)) meshes.push_back(static_cast<ClodMesh*>(object));
  }
  stream.ClearRegistry();
  for (ClodMesh* mesh : meshes) {
    const int target = mesh->GetTargetRecord();
    mesh->SetTargetRecord(mesh->GetRecordQuantity() - 1);
    mesh->SelectLevel();
    mesh->SetTargetRecord(0);
    mesh->SelectLevel();
    mesh->SetTargetRecord(target);
    mesh->SelectLevel();
  }
}

// A loaded terrain page runs its frame with a fixed camera above it, rebuilds and answers
// height queries.
void ExerciseTerrainPages(Stream& stream) {
  stream.RegisterAll();
  std::vector<TerrainPage*> pages;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (object->IsDerivedFrom(TerrainPage::TYPE)) pages.push_back(static_cast<TerrainPage*>(object));
  }
  stream.ClearRegistry();
  if (pages.empty()) return;
  RecordingRenderer renderer(320, 200);
  SmartPointer<Camera> camera(new Camera);
  camera->SetFrustum(60.0f, 1.6f, 1.0f, 1000.0f);
  camera->SetFrame(Vector3(0.0f, -20.0f, 20.0f), Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.7071068f, 0.7071068f),
                   Vector3(0.0f, 0.7071068f, -0.7071068f));
  renderer.SetCamera(camera);
  for (TerrainPage* page : pages) {
    page->ComputeWorldTransform(0.0f);
    page->Draw(renderer);
    page->BuildTriangles();
    for (float x : {-3.0f, 0.0f, 0.5f, 7.25f}) page->GetHeight(x, 0.5f * x);
  }
  renderer.SetCamera(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Timing warnings print instead of waiting on a window.
  setenv("DEMO_MSGBOX", "stderr", 0);
  if (size > (1u << 20)) return 0;
  Stream stream;
  // Inputs that start like a file's header line load as files, at the version it names.
  const bool file = size >= static_cast<size_t>(Stream::HEADER_SIZE) && std::memcmp(data, Stream::HEADER, 16) == 0;
  const bool loaded = file ? stream.LoadWithHeader(static_cast<int>(size), data)
                           : stream.Load(0, static_cast<int>(size), data);
  if (!loaded) {
    if (stream.GetObjectCount() != 0) std::abort();
    return 0;
  }
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    auto tree = stream.GetObjectAt(i)->GetStringTree(false);
    if (tree->GetString(0) == nullptr) std::abort();
    if (tree->Expand() == nullptr) std::abort();
  }
  ExerciseBezierMeshes(stream);
  ExerciseClodMeshes(stream);
  ExerciseTerrainPages(stream);
  std::vector<uint8_t> first, second;
  if (!stream.SaveToMemory(first)) std::abort();
  Stream again;
  if (!again.Load(0, static_cast<int>(first.size()), first.data())) std::abort();
  if (!again.SaveToMemory(second) || second != first) std::abort();
  ExerciseExtras(again);
  // Binding changes what a save writes (quaternion controllers drop their records), so the
  // passes come after the comparison.
  RunPlayerPasses(stream);
  return 0;
}
