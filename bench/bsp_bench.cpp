// BspTree construction from a 20 000-triangle sphere against one classification pass of the
// same triangles against one plane through the centre. Every plane of a convex surface has
// all other triangles on its inner side, so the tree is a chain as deep as the list is long:
// the construction is quadratic in the triangle count, which the ratio shows. The tree's
// node count and depth are printed beside it. Best of a few runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/extras/BspTree.hpp"

namespace {

constexpr int kRings = 100, kSegments = 100;  // 2 x 100 x 100 = 20 000 triangles
constexpr int kRuns = 3;

std::vector<BspTriangle> SphereTriangles() {
  auto at = [](int ring, int segment) {
    const float theta = 3.14159265f * static_cast<float>(ring) / kRings;
    const float phi = 6.28318531f * static_cast<float>(segment) / kSegments;
    return Vector3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  };
  std::vector<BspTriangle> list;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      const Vector3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      BspTriangle t1, t2;
      t1.position[0] = a, t1.position[1] = b, t1.position[2] = c;
      t2.position[0] = a, t2.position[1] = c, t2.position[2] = d;
      for (BspTriangle* t : {&t1, &t2}) {
        t->hasNormals = true;
        for (int k = 0; k < 3; ++k) t->normal[k] = t->position[k];
      }
      list.push_back(t1);
      list.push_back(t2);
    }
  return list;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Measure(const BspTree& tree, int& nodes, int& depth) {
  nodes = 0;
  depth = 0;
  std::vector<std::pair<const BspNode*, int>> open = {{&tree, 1}};
  while (!open.empty()) {
    auto [node, level] = open.back();
    open.pop_back();
    ++nodes;
    depth = std::max(depth, level);
    for (int slot : {0, 2}) {
      SmartPointer<Spatial> child = node->GetChildAt(slot);
      if (child && child->IsDerivedFrom(BspNode::TYPE)) open.push_back({static_cast<const BspNode*>(child.Get()), level + 1});
    }
  }
}

}  // namespace

int main() {
  const std::vector<BspTriangle> sphere = SphereTriangles();
  std::printf("bsp_bench: %zu triangles\n", sphere.size());

  double floor = 1e30;
  const Plane plane(Vector3::UNIT_Z, 0.0f);
  size_t kept = 0;
  for (int run = 0; run < 20; ++run) {
    std::vector<BspTriangle> positive, negative, coplanar;
    positive.reserve(sphere.size());
    negative.reserve(sphere.size());
    const auto start = std::chrono::steady_clock::now();
    for (const BspTriangle& t : sphere) BspTree::Classify(plane, t, positive, negative, coplanar);
    floor = std::min(floor, Seconds(start));
    kept += positive.size() + negative.size() + coplanar.size();
  }

  double build = 1e30;
  int nodes = 0, depth = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<BspTriangle> list = sphere;
    const auto start = std::chrono::steady_clock::now();
    SmartPointer<BspTree> tree(new BspTree(list));
    build = std::min(build, Seconds(start));
    Measure(*tree, nodes, depth);
  }
  std::printf("bsp_bench: tree of %d nodes, depth %d (%zu pieces classified)\n", nodes, depth, kept / 20);
  bench::print_figure("bsp_tree_build_vs_one_classification_pass", 1e3 * build, 1e3 * floor, "ms");
  return 0;
}
