// The scene graph's costs against floors measured in the same run:
// - a frame update (render states, controllers, world transforms and bounds) of a generated
//   scene of 20 000 spatials against a bare loop that computes the same world matrices into
//   a flat array;
// - saving and loading that scene's image against memcpy of the same bytes;
// - loading the image with its link ids reversed (each link then points to an object not
//   linked yet, the worst order for the cycle guard) against the image as saved.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/core/Stream.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/RenderState.hpp"

namespace {

// A render state of the bench's own (the concrete states are not part of the engine yet).
class BenchState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  int GetStateType() const override { return RenderState::ALPHA; }
};
ENGINE_IMPLEMENT_CLASS(BenchState, RenderState)

constexpr int SPATIALS = 20000;
constexpr int FAN_OUT = 8;

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
double MedianMs(int rounds, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    double start = Now();
    run();
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Scene {
  SmartPointer<Node> root;
  std::vector<Node*> nodes;  // parent before child
  std::vector<int> parents;  // index of each node's parent, -1 for the root
};

Scene MakeScene() {
  Scene scene;
  for (int i = 0; i < SPATIALS; ++i) {
    auto* node = new Node(FAN_OUT, 1);
    node->localTranslate = {0.1f * static_cast<float>(i % 7), 1.0f, 0.0f};
    node->localRotate.FromAngleAxis(0.01f * static_cast<float>(i % 13), Vector3::UNIT_Y);
    auto* keys = new KeyframeController;
    const float times[] = {0.0f, 1.0f, 2.0f};
    const Vector3 translations[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    Quaternion rotations[3];
    for (int k = 0; k < 3; ++k) rotations[k].FromAngleAxis(0.5f * static_cast<float>(k), Vector3::UNIT_Z);
    keys->SetSharedQuantity(3);
    keys->SetSharedTimes(times);
    keys->SetTranslateKeys(translations);
    keys->SetRotateKeys(rotations);
    const float scales[] = {1.0f, 1.0f, 1.0f};
    keys->SetScaleKeys(scales);
    keys->SetMaxTime(2.0f);
    keys->SetRepeat(Controller::RT_WRAP);
    node->AttachController(keys);
    if (i % 10 == 0) node->PutRenderState(new BenchState);
    int parent = i == 0 ? -1 : (i - 1) / FAN_OUT;
    if (parent >= 0) scene.nodes[parent]->AddChild(node);
    scene.nodes.push_back(node);
    scene.parents.push_back(parent);
  }
  scene.root = scene.nodes[0];
  return scene;
}

void Frame(Node& root, float time) {
  root.UpdateRenderStates(nullptr);
  root.RunPreprocessControllers(time);
  root.ComputeWorldTransform(time);
  root.ComputeWorldBound();
  root.RunPostprocessControllers(time);
}

// The floor: the same world matrices, parent first, into a flat array.
void BareTransforms(const Scene& scene, std::vector<Matrix4>& world) {
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const Node& n = *scene.nodes[i];
    Matrix4 local = Matrix4::MakeTranslation(n.localTranslate) * Matrix4::FromMatrix3(n.localRotate.ToRotationMatrix());
    world[i] = scene.parents[i] < 0 ? local : world[scene.parents[i]] * local;
    world[i].MultiplyScaleOrientation(n.localScaleRotation, n.localScale);
  }
}

// ---- rewriting the link ids of an image of Node, KeyframeController and BenchState ----

struct Rewriter {
  std::vector<uint8_t>& bytes;
  int32_t last;
  size_t at = 0;

  int32_t I32() {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  void Id() {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    if (v != 0) v = last + 1 - v;
    std::memcpy(bytes.data() + at, &v, 4);
    at += 4;
  }
  std::string Str() {
    int32_t n = I32();
    std::string s(reinterpret_cast<const char*>(bytes.data() + at), static_cast<size_t>(std::max(n, 0)));
    at += static_cast<size_t>(std::max(n, 0));
    return s;
  }
  void ObjectPart() {
    Id();
    Str();
    at += 1 + 4;
    Id();
  }
  bool Run() {
    while (at < bytes.size()) {
      std::string name = Str();
      if (name == "Top Level") name = Str();
      ObjectPart();
      if (name == "QelNode") {
        at += 113;
        Id();
        int32_t states = I32();
        for (int i = 0; i < states; ++i) Id();
        at += 4;
        int32_t slots = I32();
        for (int i = 0; i < slots; ++i) Id();
      } else if (name == "QelKeyframeController") {
        at += 24;
        Id();
        Id();
        uint8_t shared = bytes[at++];
        if (!shared) return false;
        int32_t n = I32();
        at += 36 * static_cast<size_t>(n);
      } else if (name == "QelBenchState") {
      } else {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

int main() {
  Scene scene = MakeScene();
  float time = 0.0f;
  Frame(*scene.root, time);
  double frame = MedianMs(21, [&] { Frame(*scene.root, time += 0.016f); });
  std::vector<Matrix4> world(scene.nodes.size());
  double bare = MedianMs(21, [&] { BareTransforms(scene, world); });
  bench::print_ratio("scene frame update, 20000 spatials vs bare world matrices", frame, bare, "ms", 12.0);

  Stream stream;
  stream.Insert(scene.root);
  std::vector<uint8_t> image;
  double save = MedianMs(9, [&] { stream.SaveToMemory(image); });
  std::vector<uint8_t> copy(image.size());
  bool loaded = true;
  double load = MedianMs(9, [&] {
    Stream in;
    loaded = loaded && in.Load(0, static_cast<int>(image.size()), image.data());
  });
  // memcpy of a few megabytes takes well under a millisecond; the floor is kept above the
  // timer's resolution by copying the image 100 times.
  double copy100 = MedianMs(9, [&] {
    for (int i = 0; i < 100; ++i) std::memcpy(copy.data(), image.data(), image.size());
  }) / 100.0;
  bench::print_figure("scene image save vs memcpy", save, copy100, "ms");
  bench::print_figure("scene image load vs memcpy", load, copy100, "ms");

  std::vector<uint8_t> reversed = image;
  int32_t records = 0;
  {
    stream.RegisterAll();
    records = stream.GetRegisteredCount();
    stream.ClearRegistry();
  }
  Rewriter rewriter{reversed, records};
  if (!rewriter.Run()) {
    std::fprintf(stderr, "scene_bench: unexpected record in the image\n");
    return 1;
  }
  double reversedLoad = MedianMs(9, [&] {
    Stream in;
    loaded = loaded && in.Load(0, static_cast<int>(reversed.size()), reversed.data());
  });
  if (!loaded) {
    std::fprintf(stderr, "scene_bench: an image did not load\n");
    return 1;
  }
  bench::print_ratio("scene image load, link ids reversed vs saved order", reversedLoad, load, "ms", 2.0);
  return 0;
}
