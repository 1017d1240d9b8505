#pragma once
// A BSP hierarchy built from a triangle list. Each tree node takes the plane of its first
// triangle, keeps the triangles lying in it as a mesh in slot 1 (drawn between the far and
// the near side, and saved as the node's child), cuts the triangles that cross it and
// builds the trees of the positive (slot 0) and negative (slot 2) sides. The construction
// runs on a work list, so that ordered input (a tree as deep as the list is long) does not
// exhaust the stack.

#include <vector>

#include "engine/core/ColorRGB.hpp"
#include "engine/extras/BspNode.hpp"
#include "engine/scene/SmartDataContainer.hpp"

// One triangle of the construction: three corners in order, each kind of attribute given
// for all three corners or for none.
struct BspTriangle {
  Vector3 position[3];
  Vector3 normal[3];
  ColorRGB color[3];
  Vector2f texcoord[3];
  bool hasNormals = false;
  bool hasColors = false;
  bool hasTexcoords = false;
};

class BspTree : public BspNode {
  ENGINE_DECLARE_CLASS

 public:
  // A corner within this distance of a plane lies in it.
  static constexpr float EPSILON = 1.1920929e-7f;

  BspTree();
  // Builds the hierarchy; the list is consumed (left empty).
  explicit BspTree(std::vector<BspTriangle>& triangles);
  ~BspTree() override;

  // Sorts one triangle against the plane: to the positive or negative list, the coplanar
  // set, or cut into pieces that go to both sides.
  static void Classify(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                       std::vector<BspTriangle>& negative, std::vector<BspTriangle>& coplanar);

  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;

 private:
  enum SortResult { WHOLE_POSITIVE, WHOLE_NEGATIVE, WHOLE_COPLANAR, SPLIT };
  // Which list a whole triangle goes to, or SPLIT with its pieces appended to the two
  // lists of pieces.
  static int Sort(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                  std::vector<BspTriangle>& negative);
  void Build(std::vector<BspTriangle>& triangles);
};
