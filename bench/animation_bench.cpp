// What the animation controllers cost per frame:
//   - one morph update of a 10 000-vertex mesh (the blend of two targets and the normals
//     rebuilt from the triangle groups) against a plain copy of the same vertex array;
//   - the controller updates of the default scene's frame (every track of the torus and its
//     pieces, after the scene's bind and publish passes) against that frame's draw through
//     the player's renderer at 640 x 480 (glFinish after each frame; skipped without X).
// Medians of rounds that alternate the two sides.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/animation/MorphOstiController.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"
#include "plugins/hox/scene_param_groups.hpp"
#include "sdk/time_base.hpp"
#include "tools/make_scene/default_scene.hpp"
// Last: Xlib's macros (Bool, None) would break the headers above.
#include "bench/gl_window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// An odd count, so the median is a round that was really measured.
constexpr int ROUNDS = 9;
constexpr int SIDE = 100;  // a 100 x 100 grid: 10 000 vertices
constexpr int MORPH_UPDATES = 50;
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int SCENE_FRAMES = 20;

// Takes its own copy because sorting reorders it. Nine values give the one at index 4; an even
// count would give the upper of the middle two, and an empty vector is not allowed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Passes the call's index to f, so that callers can vary the time from call to call, and returns
// the mean over the whole loop.
template <class F>
double ms_per_call(int calls, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
}

// A grid of SIDE x SIDE vertices at height `z`, or its triangles with one smoothing group.
SmartVector3fDataContainer* grid_positions(float z) {
  auto* c = new SmartVector3fDataContainer(SIDE * SIDE);
  // Heights repeat every seven columns: with z = 1 they run from 0 to 6 and start again, with z =
  // 0 the grid is flat. Blending between the two therefore changes the surface's slopes, not just
  // its position.
  for (int j = 0; j < SIDE; ++j)
    for (int i = 0; i < SIDE; ++i) c->GetElements()[size_t(j * SIDE + i)] = Vector3(float(i), float(j), z * float(i % 7));
  return c;
}

SmartPointer<TriMesh> grid_mesh() {
  // 99 x 99 = 9801 quads, hence 19602 triangles and 58806 indices.
  const int quads = (SIDE - 1) * (SIDE - 1);
  auto* indices = new SmartIntDataContainer(6 * quads);
  auto* groups = new SmartIntDataContainer(2 * quads);
  int32_t* index = indices->GetArray();
  for (int j = 0; j + 1 < SIDE; ++j)
    for (int i = 0; i + 1 < SIDE; ++i) {
      // The first quad has a = 0, b = 1, c = 100, d = 101 and gives the triangles (0, 1, 101) and
      // (0, 101, 100), both counter-clockwise seen from +z.
      const int32_t a = j * SIDE + i, b = a + 1, c = a + SIDE, d = c + 1;
      const int32_t quad[6] = {a, b, d, a, d, c};
      std::memcpy(index, quad, sizeof quad);
      index += 6;
    }
  // One entry per triangle, all in the same group.
  std::fill(groups->GetArray(), groups->GetArray() + 2 * quads, 1);
  return SmartPointer<TriMesh>(new TriMesh(SIDE * SIDE, grid_positions(0.0f), nullptr, nullptr, nullptr, 2 * quads,
                                           indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, groups));
}

void bench_morph(const TimeBaseC& time_base) {
  SmartPointer<TriMesh> mesh = grid_mesh();
  SmartPointer<MorphOstiController> morph(new MorphOstiController);
  morph->SetFlag(1);
  morph->GetTargets().emplace_back(grid_positions(0.0f));
  morph->GetTargets().emplace_back(grid_positions(1.0f));
  auto track = std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_TARGETS);
  // Key 0 names the flat target at tick 0, key 1 the ridged one at tick 2048.
  for (int k = 0; k < 2; ++k) {
    auto* key = static_cast<MorphTargetKey*>(track->NewKey());
    key->time = 2048 * k;
    key->targetIndex = k;
  }
  morph->SetKeyTrack(std::move(track));
  mesh->AttachController(morph.Get());

  PlayerContext record(PlayerContext::Draw);
  record.timeBase = const_cast<TimeBaseC*>(&time_base);
  // Declared after the context it refers to, so it is destroyed first.
  PlayerContextScope scope(record);
  std::vector<Vector3> copy(size_t(SIDE * SIDE));
  const std::vector<Vector3>& source = morph->GetTargets()[1]->GetElements();
  std::vector<double> ours, floor;
  // Alternating the sides lets a slow drift in the machine's speed fall on both alike.
  for (int round = 0; round < ROUNDS; ++round) {
    // With 50 updates the times run from 0 to 0.49, so no two calls of a round ask for the same
    // one.
    ours.push_back(ms_per_call(MORPH_UPDATES, [&](int i) { morph->Update(0.01f * float(i % 100)); }));
    floor.push_back(ms_per_call(MORPH_UPDATES, [&](int) {
      std::memcpy(copy.data(), source.data(), copy.size() * sizeof(Vector3));
      // Tells the compiler that the copied bytes may be read, otherwise it could drop the memcpy
      // and time nothing.
      asm volatile("" : : "r"(copy.data()) : "memory");
    }));
  }
  bench::print_figure("animation_bench morph update of 10 000 vertices / plain copy", median(ours), median(floor),
                      "ms");
}

// Every controller the scene's objects hold.
std::vector<Controller*> controllers_of(Node* root) {
  // Registration gathers the objects reachable from the root, so no separate tree walk is needed.
  // The pointers returned are not owned: they hold only as long as the scene does.
  Stream stream;
  stream.Insert(root);
  stream.RegisterAll();
  std::vector<Controller*> out;
  for (int i = 0; i < stream.GetRegisteredCount(); ++i) {
    Object* object = stream.GetRegisteredAt(i);
    if (object->IsDerivedFrom(Controller::TYPE)) out.push_back(static_cast<Controller*>(object));
  }
  stream.ClearRegistry();
  return out;
}

bool bench_scene(const TimeBaseC& time_base) {
  bench::GLWindowC window = bench::open_gl_window(WIDTH, HEIGHT, "animation_bench");
  if (!window) {
    std::printf("animation_bench: no window with an OpenGL context, the scene's figure is skipped\n");
    // A machine without a display counts as a skip and not as a failure, so the program still
    // exits with 0.
    return true;
  }
  VertexBufferApi* previous = VertexBufferApi::Install(&GlewVertexBufferApi::Instance());
  {
    // The block ends before the previous buffer interface is put back, so the scene and the
    // renderer are destroyed while the one they used is installed and the window still exists.
    SmartPointer<Node> root = default_scene::build();
    SceneParamGroupListC params;
    PlayerContext publish(PlayerContext::Publish);
    publish.timeBase = const_cast<TimeBaseC*>(&time_base);
    publish.sceneParams = &params;
    {
      // The inner block ends the publishing scope before the drawing scope opens. The parameter
      // list outlives both, because the drawing context uses it too.
      PlayerContextScope scope(publish);
      Stream stream;
      stream.Insert(root.Get());
      stream.BindFileHandlesPass(&publish);
      stream.PublishParamsPass(&publish);
    }
    const std::vector<Controller*> controllers = controllers_of(root.Get());

    PlayerContext record(PlayerContext::Draw);
    record.timeBase = const_cast<TimeBaseC*>(&time_base);
    record.sceneParams = &params;
    PlayerContextScope scope(record);
    OstiOGLRenderer renderer(WIDTH, HEIGHT);
    renderer.DetectCapabilities();
    SmartPointer<OpenGLCamera> camera(new OpenGLCamera(float(WIDTH), float(HEIGHT)));
    camera->SetFrustum(50.0f, float(WIDTH) / float(HEIGHT), 0.5f, 100.0f);
    auto* front = static_cast<CameraNode*>(root->GetObjectByName(default_scene::FRONT_CAMERA_NAME));
    root->UpdateRenderStates(nullptr);
    root->ComputeWorldTransform(0.0f);
    // The view is copied once, after the scene was brought to time 0, and stays fixed while the
    // frames animate. Without a front camera the new camera keeps its own frame.
    if (front && front->GetCamera()) {
      const Camera& c = *front->GetCamera();
      camera->SetFrame(c.GetLocation(), c.GetLeft(), c.GetUp(), c.GetDirection());
    }
    auto draw = [&](int frame) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      camera->UpdateFrustum();
      camera->UpdateViewport();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      const Vector3& eye = camera->GetLocation();
      const Vector3& d = camera->GetDirection();
      const Vector3& u = camera->GetUp();
      // Forward cross up gives the right-hand axis: (0, 0, -1) and (0, 1, 0) give (1, 0, 0).
      const Vector3 s = d.Cross(u);
      // OpenGL reads this column by column, so right, up and minus forward become the rows, and
      // the camera looks along -z.
      const float view[16] = {s.x, u.x, -d.x, 0, s.y, u.y, -d.y, 0, s.z, u.z, -d.z, 0, 0, 0, 0, 1};
      glMultMatrixf(view);
      // Multiplied last, so it acts on points first: the eye moves to the origin before the
      // rotation.
      glTranslatef(-eye.x, -eye.y, -eye.z);
      // The same times as the controller updates it is compared with, 0 to 0.95 over 20 frames.
      root->ComputeWorldTransform(0.05f * float(frame));
      root->ComputeWorldBound();
      renderer.SetCamera(camera.Get());
      renderer.EnableVertexArray();
      renderer.SetStateOverride(false);
      renderer.ApplyDefaultStates();
      if (renderer.BeginDraw()) {
        renderer.DrawScene(*root);
        renderer.EndDraw();
      }
      renderer.DisableShaders();
      renderer.SetCamera(nullptr);
      // Waits until OpenGL has finished the frame; otherwise the clock could stop with drawing
      // still queued.
      glFinish();
    };
    // One untimed frame keeps first-use costs out of the first round.
    draw(0);
    std::vector<double> ours, floor;
    for (int round = 0; round < ROUNDS; ++round) {
      ours.push_back(ms_per_call(SCENE_FRAMES, [&](int frame) {
        for (Controller* controller : controllers) controller->Update(0.05f * float(frame));
      }));
      floor.push_back(ms_per_call(SCENE_FRAMES, draw));
    }
    std::printf("animation_bench: %zu controllers in the default scene\n", controllers.size());
    bench::print_figure("animation_bench default scene controller updates / its frame's draw", median(ours),
                        median(floor), "ms");
  }
  VertexBufferApi::Install(previous);
  return true;
}

}  // namespace

int main() {
  const TimeBaseC time_base(120, 4, 2);
  // Needs no window, so its figure is printed even where the scene's is skipped.
  bench_morph(time_base);
  return bench_scene(time_base) ? 0 : 1;
}
