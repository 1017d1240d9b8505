// The extras' per-frame work against plain passes over the same data, side by side: the
// skin's update of a 20 000-vertex mesh with four influences per vertex against carrying
// the same vertices by one matrix; the placement of 20 000 particle quads against copying
// their 80 000 corner vectors; and the solver's update of a 10-joint chain at 10 passes,
// in microseconds beside the skin's update. Best of a few runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/extras/IKController.hpp"
#include "engine/extras/Particles.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/Node.hpp"

namespace {

// Sets up three small scenes in turn (a skinned mesh, a particle cloud and a joint chain) and
// times one engine update of each. Scene building and the first transform pass stay outside the
// timed calls, so only the repeated work counts. Skinning and particles are each compared with a
// plain loop over as many vectors, and the skin's time is kept to the end as the yardstick for the
// chain solver.
constexpr int kVertices = 20000;
constexpr int kRuns = 7;

// Each run averages `repeats` calls to lift short work above the clock's resolution, and the
// fastest run's average is returned. Results are per call, so figures taken with different repeat
// counts can be compared.
template <class F>
double BestMicroseconds(F&& f, int repeats) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) f();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::micro>(end - start).count() / repeats);
  }
  return best;
}

// Volatile accesses can't be dropped by the compiler, so adding a result here keeps the plain
// loops from being removed as unused work.
volatile float g_sink = 0.0f;

}  // namespace

int main() {
  // ---- skinning ----
  SmartPointer<Node> root(new Node(5, 1));
  std::vector<Spatial*> bones;
  for (int b = 0; b < 4; ++b) {
    auto* bone = new Node;
    bone->localTranslate = {float(b), 0.5f * b, 0};
    bone->localRotate.FromRotationMatrix(Matrix3().FromAxisAngle(Vector3::UNIT_Z, 0.3f * b));
    root->AddChild(bone);
    bones.push_back(bone);
  }
  auto* positions = new SmartVector3fDataContainer(kVertices);
  for (int i = 0; i < kVertices; ++i) positions->GetElements()[i] = {float(i % 200), float(i / 200), 0};
  SmartPointer<TriMesh> mesh(new TriMesh(kVertices, positions, nullptr, nullptr, nullptr, 0, new SmartIntDataContainer));
  root->AddChild(mesh);
  std::vector<std::vector<SkinController::Influence>> influences(4);
  // Every vertex is listed once under each of the four bones, giving 80000 entries, and its four
  // weights of 0.25 add up to 1.
  for (int i = 0; i < kVertices; ++i)
    for (int b = 0; b < 4; ++b) influences[b].push_back({i, 0.25f, {float(i % 200), float(i / 200), float(b)}});
  auto* skin = new SkinController;
  skin->SetBones(bones, influences);
  mesh->AttachController(skin);
  // The bones' world matrices have to be current before the skin is updated and before bone 1's
  // matrix is copied below. The single update that follows runs the skin once ahead of the timing.
  root->ComputeWorldTransform(0.0f);
  skin->Update(0.0f);

  const double skinTime = BestMicroseconds([&] { skin->Update(0.0f); }, 20);
  std::vector<Vector3> carried(kVertices);
  const Matrix4 world = bones[1]->worldMatrix;
  // A copy, so the plain pass reads an array of its own and not the container the mesh was built
  // on.
  const std::vector<Vector3> rest = positions->GetElements();
  const double plainTime = BestMicroseconds(
      [&] {
        for (int i = 0; i < kVertices; ++i) carried[i] = world.TransformPoint(rest[i]);
        g_sink = g_sink + carried[kVertices / 2].x;
      },
      20);
  bench::print_ratio("skin_update_20k_4_influences", skinTime, plainTime, "us", 8.0);

  // ---- particle quads ----
  auto* centres = new SmartVector3fDataContainer(kVertices);
  for (int i = 0; i < kVertices; ++i) centres->GetElements()[i] = {float(i % 200), float(i / 200), 0.1f * (i % 7)};
  SmartPointer<Particles> particles(new Particles(kVertices, centres, new SmartVector3fDataContainer,
                                                  new SmartColorRGBDataContainer,
                                                  std::vector<float>(kVertices, 0.5f), true, false, false, false,
                                                  false));
  SmartPointer<Camera> camera(new Camera);
  // The three axes are perpendicular unit vectors, and the third is the cross product of the first
  // two; keep that relation when moving the camera.
  camera->SetFrame({0, 0, 50}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  const double placeTime = BestMicroseconds([&] { particles->PlaceQuads(*camera); }, 50);
  std::vector<Vector3> corners(4 * kVertices, Vector3{1, 2, 3});
  std::vector<Vector3> copy(4 * kVertices);
  const double copyTime = BestMicroseconds(
      [&] {
        std::copy(corners.begin(), corners.end(), copy.begin());
        g_sink = g_sink + copy[kVertices].y;
      },
      50);
  bench::print_ratio("particles_place_quads_20k", placeTime, copyTime, "us", 4.0);

  // ---- inverse kinematics ----
  SmartPointer<Node> chainRoot(new Node(2, 1));
  auto* target = new Node;
  target->localTranslate = {4, 6, 0};
  chainRoot->AddChild(target);
  std::vector<SmartPointer<IKJoint>> joints;
  Node* parent = chainRoot;
  // Each node hangs one unit along x from the previous one, so the chain starts straight with its
  // tip at (9, 0, 0). The target at (4, 6, 0) is about 7.2 units from the root, within reach, and
  // lies in the xy plane, where rotation about z is enough.
  for (int j = 0; j < 10; ++j) {
    auto* node = new Node;
    if (j > 0) node->localTranslate = {1, 0, 0};
    parent->AddChild(node);
    auto* joint = new IKJoint(node);
    joint->allowRotation[2] = true;
    joints.emplace_back(joint);
    parent = node;
  }
  // After the loop `parent` is the last node of the chain, so the goal pulls the tip towards the
  // target.
  std::vector<SmartPointer<IKGoal>> goals{new IKGoal(target, parent, 1.0f)};
  SmartPointer<IKController> solver(new IKController(joints, goals, 10, IKController::END_TO_ROOT));
  chainRoot->ComputeWorldTransform(0.0f);
  Node* first = static_cast<Node*>(joints[0]->GetObject());
  // The rotation reset is part of the timed call. It works through the local `joints` list, whose
  // pointers refer to the same joint objects that were passed to the solver.
  const double ikTime = BestMicroseconds(
      [&] {
        // From the straight chain each time, so that every update does the same work.
        for (auto& joint : joints) joint->GetObject()->localRotate = Quaternion();
        solver->Update(0.0f);
        g_sink = g_sink + first->localRotate.z;
      },
      200);
  bench::print_figure("ik_update_10_joints_10_passes_vs_skin_update", ikTime, skinTime, "us");
  return 0;
}
