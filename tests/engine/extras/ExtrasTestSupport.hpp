#pragma once
// Helpers of the extras' logic tests: named meshes with their states resolved, a renderer
// that logs mesh draws and multi-pass calls by name, and a camera placed in one call.
#include <string>
#include <vector>

#include "engine/scene/Camera.hpp"
#include "engine/scene/TriMesh.hpp"
#include "tests/support/engine/RecordingRenderer.hpp"

namespace partition_test {

// A one-triangle mesh a b c, named, its states resolved so that its draw reaches the
// renderer.
inline SmartPointer<TriMesh> Triangle(const char* name, Vector3 a = {0, 0, 0}, Vector3 b = {1, 0, 0},
                                      Vector3 c = {0, 1, 0}) {
  auto* vertices = new SmartVector3fDataContainer;
  vertices->GetElements() = {a, b, c};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2};
  SmartPointer<TriMesh> mesh(new TriMesh(3, vertices, nullptr, nullptr, nullptr, 1, indices));
  mesh->SetName(name);
  mesh->UpdateRenderStates(nullptr);
  return mesh;
}

// Logs "mesh <name>" for each mesh draw and the multi-pass calls it is handed.
class NameLog : public RecordingRenderer {
 public:
  NameLog() { SetCamera(new Camera); }
  ~NameLog() override { SetCamera(nullptr); }

  void DrawTriMesh(TriMesh& mesh) override { log.push_back(std::string("mesh ") + (mesh.GetName() ? mesh.GetName() : "-")); }
  void DrawPlanarReflection(const PlanarReflectionDraw& d) override {
    log.push_back("reflection");
    reflection = d;
  }
  void DrawPlanarShadow(const PlanarShadowDraw& d) override {
    log.push_back("shadow");
    shadow = d;
  }
  void DrawBumpMap(const BumpMapDraw& d) override {
    log.push_back("bump");
    bump = d;
    if (onBump) onBump(d);
  }
  void DrawGlossMap(const GlossMapDraw& d) override {
    log.push_back("gloss");
    gloss = d;
  }

  // Location, view direction (unit) and an up vector at right angles to it.
  void Place(Vector3 location, Vector3 direction, Vector3 up = Vector3::UNIT_Y) {
    Camera* camera = GetCamera();
    camera->SetFrame(location, up.Cross(direction), up, direction);
  }

  std::vector<std::string> log;
  PlanarReflectionDraw reflection;
  PlanarShadowDraw shadow;
  BumpMapDraw bump;
  GlossMapDraw gloss;
  void (*onBump)(const BumpMapDraw&) = nullptr;
};

}  // namespace partition_test
