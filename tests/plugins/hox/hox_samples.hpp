#pragma once
// Scenes and probes for the HOX tests: small scenes built through the engine's classes, the
// importer's chunks around their stream images, and a node class that notes the player
// context record in force whenever the stream, a pass or a draw reaches it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "engine/core/SmartPointer.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"

class SceneParamPublisher;

namespace hox_test {

// What a probe saw of the record on top of the stack.
struct SeenC {
  std::string when;  // "load", "save", "loaded", "register", "bind", "publish", "draw"
  int32_t kind = -1;
  ImportInterfaceC* fileList = nullptr;
  TimeBaseC* timeBase = nullptr;
  SceneParamPublisher* sceneParams = nullptr;
  GfxDeviceC* device = nullptr;
  DeviceSetC* deviceSet = nullptr;
  size_t depth = 0;
  // Of a draw: the record's time, matrices and eye, the timing-warning flag, the depth range
  // in force, and the renderer's override switch and camera.
  int32_t ticks = 0;
  float seconds = 0;
  float matrices[PlayerContext::MATRIX_COUNT][16] = {};
  float eye[4] = {};
  bool warningShown = false;
  float depthRange[2] = {};
  bool stateOverride = false;
  const Camera* camera = nullptr;
  // Of a controller pass: the scene time it was given.
  float sceneTime = 0;
};
std::vector<SeenC>& seen();

class ProbeNode : public Node {
  ENGINE_DECLARE_CLASS

 public:
  ProbeNode() = default;
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  void OnLoaded() override;
  bool Register(Stream& stream) override;
  int BindFileHandles(PlayerContext* context) override;
  int PublishParams(PlayerContext* context) override;
  void RunPreprocessControllers(float time) override;
  void Draw(Renderer& renderer) override;
};

// A camera node of that name with a camera of its own.
SmartPointer<CameraNode> MakeCameraNode(const char* name);

// root "root" (a probe): children camA (with camC below it), inner (a node holding camB and
// a mesh "quad"); cameras in depth-first order camA, camC, camB; five descendants.
SmartPointer<Node> MakeCameraScene();

// root (a probe) with a texture state whose texture "wall" shows the image "wall.png", and
// the camera nodes "front" and "side".
SmartPointer<Node> MakeTexturedScene();

// The stream image (no header) of a stream holding `object`.
std::vector<uint8_t> ImageOf(Object* object);

// The importer's chunk 0x2000 around `image`, with `count` stored as its byte count.
std::vector<uint8_t> ImageChunk(const std::vector<uint8_t>& image, int32_t count);
std::vector<uint8_t> ImageChunk(const std::vector<uint8_t>& image);

// With HOX_SEED_DIR set, writes `bytes` as <dir>/<folder>/<name>: the fuzz targets' seeds.
void WriteSeed(const char* folder, const char* name, const std::vector<uint8_t>& bytes);

}  // namespace hox_test
