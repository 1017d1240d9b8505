#pragma once
// Small builders shared by the extras' tests: containers from lists, a particle set, a
// planar joint chain with its controller, and a strip mesh with triangle groups.
#include <initializer_list>
#include <vector>

#include "engine/extras/IKController.hpp"
#include "engine/extras/Particles.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"

namespace extras_test {

inline SmartVector3fDataContainer* Vectors(std::initializer_list<Vector3> values) {
  auto* c = new SmartVector3fDataContainer;
  c->GetElements() = values;
  return c;
}

inline SmartColorRGBDataContainer* Colours(std::initializer_list<ColorRGB> values) {
  auto* c = new SmartColorRGBDataContainer;
  c->GetElements() = values;
  return c;
}

// `n` particles on the x axis at 0, 1, 2 ..., sizes 0.5, 0.25, ..., with normals and colours
// when asked.
inline SmartPointer<Particles> MakeParticles(int n, bool normals, bool colours, bool useTexture0 = false,
                                             bool useTextureB = false) {
  auto* positions = new SmartVector3fDataContainer(n);
  auto* normalArray = new SmartVector3fDataContainer(normals ? n : 0);
  auto* colourArray = new SmartColorRGBDataContainer(colours ? n : 0);
  std::vector<float> sizes;
  for (int i = 0; i < n; ++i) {
    positions->GetElements()[i] = {float(i), 0.0f, 0.0f};
    if (normals) normalArray->GetElements()[i] = {0.0f, 0.0f, 1.0f};
    if (colours) colourArray->GetElements()[i] = {0.1f * float(i), 0.5f, 1.0f};
    sizes.push_back(0.5f / float(1 << i));
  }
  return SmartPointer<Particles>(new Particles(n, positions, normalArray, colourArray, sizes, useTexture0, false,
                                               false, false, useTextureB));
}

// A planar arm in the xy plane: base node at the origin (joint 0), elbow one unit along x
// (joint 1), hand one unit further (joint 2, no permissions: the effector). Joints 0 and 1
// turn about z. The controller is attached to the base node; nothing is updated yet.
struct Arm {
  SmartPointer<Node> root;
  Node* base = nullptr;
  Node* elbow = nullptr;
  Node* hand = nullptr;
  Node* target = nullptr;
  SmartPointer<IKController> controller;

  IKJoint& Joint(int i) const { return *controller->GetJoint(i); }
};

inline Arm MakeArm(const Vector3& goal, int iterations) {
  Arm arm;
  arm.root = new Node(2, 1);
  arm.root->SetName("root");
  arm.base = new Node(1, 1);
  arm.elbow = new Node(1, 1);
  arm.hand = new Node(1, 1);
  arm.target = new Node(1, 1);
  arm.base->SetName("base");
  arm.elbow->SetName("elbow");
  arm.hand->SetName("hand");
  arm.target->SetName("target");
  arm.elbow->localTranslate = {1, 0, 0};
  arm.hand->localTranslate = {1, 0, 0};
  arm.target->localTranslate = goal;
  // The target first, so that its world fields are current when the controller runs.
  arm.root->AddChild(arm.target);
  arm.root->AddChild(arm.base);
  arm.base->AddChild(arm.elbow);
  arm.elbow->AddChild(arm.hand);

  std::vector<SmartPointer<IKJoint>> joints;
  for (Node* node : {arm.base, arm.elbow, arm.hand}) joints.emplace_back(new IKJoint(node));
  joints[0]->allowRotation[2] = true;
  joints[1]->allowRotation[2] = true;
  std::vector<SmartPointer<IKGoal>> goals;
  goals.emplace_back(new IKGoal(arm.target, arm.hand, 1.0f));
  arm.controller = new IKController(joints, goals, iterations, IKController::END_TO_ROOT);
  arm.base->AttachController(arm.controller);
  return arm;
}

}  // namespace extras_test
