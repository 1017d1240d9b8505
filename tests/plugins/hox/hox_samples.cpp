/*
 * Builds small scenes and chunk bytes for the importer tests and records what the player context
 * looked like whenever the engine called a probe node. Each ProbeNode override first appends an
 * entry to one shared log and then forwards to Node, so the engine's own behaviour is unchanged.
 * The log is never cleared here; a test clears it just before the action it wants to watch.
 */
#include "tests/plugins/hox/hox_samples.hpp"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Stream.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"

namespace hox_test {

ENGINE_IMPLEMENT_CLASS(ProbeNode, Node)

std::vector<SeenC>& seen() {
  static std::vector<SeenC> log;
  return log;
}

namespace {
// The returned reference points into the log's vector, so it holds only until the next entry is
// pushed. Callers fill in extra fields at once, before calling a base method that may reach
// another probe.
SeenC& note(const char* when) {
  SeenC s;
  s.when = when;
  s.depth = PlayerContext::Depth();
  // With no record on the stack the defaults stay: kind -1, null pointers, zero times.
  if (const PlayerContext* c = PlayerContext::Current()) {
    s.kind = c->kind;
    s.fileList = c->fileList;
    s.timeBase = c->timeBase;
    s.sceneParams = c->sceneParams;
    s.device = c->device;
    s.deviceSet = c->deviceSet;
    s.ticks = c->ticks;
    s.seconds = c->seconds;
    std::memcpy(s.matrices, c->matrices, sizeof s.matrices);
    std::memcpy(s.eye, c->eyePosition, sizeof s.eye);
  }
  s.warningShown = PlayerContext::timingWarningShown;
  seen().push_back(s);
  return seen().back();
}
}  // namespace

void ProbeNode::Load(Stream& stream, LinkRecord& record) {
  note("load");
  Node::Load(stream, record);
}
void ProbeNode::Save(Stream& stream) const {
  note("save");
  Node::Save(stream);
}
void ProbeNode::OnLoaded() {
  note("loaded");
  Node::OnLoaded();
}
bool ProbeNode::Register(Stream& stream) {
  note("register");
  return Node::Register(stream);
}
int ProbeNode::BindFileHandles(PlayerContext* context) {
  note("bind");
  return Node::BindFileHandles(context);
}
int ProbeNode::PublishParams(PlayerContext* context) {
  note("publish");
  return Node::PublishParams(context);
}

void ProbeNode::RunPreprocessControllers(float time) {
  note("controllers").sceneTime = time;
  Node::RunPreprocessControllers(time);
}
void ProbeNode::Draw(Renderer& renderer) {
  SeenC& s = note("draw");
  // Fills two floats, near then far, and needs a current GL context.
  glGetFloatv(GL_DEPTH_RANGE, s.depthRange);
  s.stateOverride = renderer.GetStateOverride();
  s.camera = renderer.GetCamera();
  Node::Draw(renderer);
}

SmartPointer<CameraNode> MakeCameraNode(const char* name) {
  SmartPointer<CameraNode> node(new CameraNode(new Camera));
  node->SetName(name);
  return node;
}

SmartPointer<Node> MakeCameraScene() {
  SmartPointer<Node> root(new ProbeNode);
  root->SetName("root");
  SmartPointer<CameraNode> a = MakeCameraNode("camA");
  a->AddChild(MakeCameraNode("camC"));
  root->AddChild(a);
  SmartPointer<Node> inner(new Node);
  inner->SetName("inner");
  inner->AddChild(MakeCameraNode("camB"));
  auto* positions = new SmartVector3fDataContainer(3);
  auto* indices = new SmartIntDataContainer(3);
  for (int i = 0; i < 3; ++i) indices->GetElements()[size_t(i)] = i;
  SmartPointer<TriMesh> mesh(new TriMesh(3, positions, nullptr, nullptr, nullptr, 1, indices));
  mesh->SetName("quad");
  inner->AddChild(mesh);
  // Order matters: inner becomes child 1 of the root and the mesh child 1 of inner, and a test
  // reaches the mesh by those indices.
  root->AddChild(inner);
  return root;
}

SmartPointer<Node> MakeTexturedScene() {
  SmartPointer<Node> root(new ProbeNode);
  root->SetName("root");
  auto* texture = new Texture;
  texture->SetName("wall");
  texture->SetImage(new Image("wall.png"));
  auto* state = new TextureState;
  state->SetTexture(0, texture);
  root->PutRenderState(state);
  root->AddChild(MakeCameraNode("front"));
  root->AddChild(MakeCameraNode("side"));
  return root;
}

std::vector<uint8_t> ImageOf(Object* object) {
  Stream stream;
  stream.Insert(object);
  std::vector<uint8_t> image;
  stream.SaveToMemory(image);
  return image;
}

std::vector<uint8_t> ImageChunk(const std::vector<uint8_t>& image, int32_t count) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v) {
    // Least significant byte first: 0x2000 goes out as 00 20 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(0x2000);
  put(104);
  // The size comes from the real image, not from `count`, so a test can store a wrong count in a
  // well-formed chunk. A 100-byte image gives 12 + 4 + 100 = 116.
  put(uint32_t(12 + 4 + image.size()));
  put(uint32_t(count));
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<uint8_t> ImageChunk(const std::vector<uint8_t>& image) {
  return ImageChunk(image, int32_t(image.size()));
}

void WriteSeed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("HOX_SEED_DIR");
  if (!dir) return;
  const std::string path = std::string(dir) + "/" + folder + "/" + name;
  // fopen creates no folders; if the target folder is missing, the seed is skipped and the test
  // goes on.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace hox_test
