/*
 * Each builder makes new objects on every call and returns the root in a SmartPointer, so samples
 * share no state and the caller's pointer keeps the root alive. The reflection, shadow, bump and
 * gloss builders pass their meshes to the node's constructor and then add the same meshes as
 * children, so a mesh is both a linked part and a child. Their lights and textures are linked
 * only.
 */
#pragma once
// Built instances of the extras' classes, plain and with every part present, for the
// stream and drawing tests.
#include <functional>
#include <string>
#include <vector>

#include "ExtrasTestSupport.hpp"
#include "engine/extras/BspTree.hpp"
#include "engine/extras/BumpMap.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/extras/ConvexRegionManager.hpp"
#include "engine/extras/GlossMap.hpp"
#include "engine/extras/PlanarReflection.hpp"
#include "engine/extras/PlanarShadow.hpp"
#include "engine/scene/DirectionalLight.hpp"

namespace partition_test {

// One flag turns normals, colors and texcoords on or off together; the arrays are filled either
// way. For k = 0, 1, 2 the red value is 0, 0.25, 0.5 and the texcoord is (0, 1), (0.5, 0.5), (1,
// 0).
inline BspTriangle Flat(Vector3 a, Vector3 b, Vector3 c, bool attributes) {
  BspTriangle t;
  t.position[0] = a, t.position[1] = b, t.position[2] = c;
  t.hasNormals = t.hasColors = t.hasTexcoords = attributes;
  for (int k = 0; k < 3; ++k) {
    t.normal[k] = Vector3::UNIT_Z;
    t.color[k] = {0.25f * k, 0.5f, 1.0f};
    t.texcoord[k] = {0.5f * k, 1.0f - 0.5f * k};
  }
  return t;
}

inline SmartPointer<BspTree> SmallTree() {
  // The first two triangles lie in the planes z = 0 and z = 1. The third has corners at z = -1, 2,
  // -1, so it crosses both planes, and it alone has no attributes.
  std::vector<BspTriangle> list = {Flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true),
                                   Flat({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, true),
                                   Flat({0, 0, -1}, {1, 0, 2}, {0, 1, -1}, false)};
  SmartPointer<BspTree> tree(new BspTree(list));
  tree->SetName("tree");
  return tree;
}

// A manager over two rooms that see each other through open portals.
inline SmartPointer<ConvexRegionManager> TwoRegionManager() {
  // Both portals start with a null region, because a region is built from its portal list; the
  // links follow once both regions exist. ab has four vertices and is open, ba has three and is
  // closed.
  SmartPointer<Portal> ab(new Portal({{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}}, nullptr, true));
  SmartPointer<Portal> ba(new Portal({{0, -1, -1}, {0, -1, 1}, {0, 1, 1}}, nullptr, false));
  ab->SetName("ab");
  SmartPointer<ConvexRegion> a(new ConvexRegion({ab}, Triangle("roomA")));
  // The null entry still takes a slot, so this region's portal quantity is 2.
  SmartPointer<ConvexRegion> b(new ConvexRegion({ba, nullptr}, Triangle("roomB")));
  a->modelPlane = Plane(Vector3::UNIT_Y, 2.0f);
  ab->SetAdjacentRegion(b);
  ba->SetAdjacentRegion(a);
  SmartPointer<ConvexRegionManager> manager(new ConvexRegionManager(true));
  manager->modelPlane = Plane(Vector3::UNIT_X, 0.0f);
  manager->SetPositiveChild(a);
  manager->SetNegativeChild(b);
  manager->SetOutside(Triangle("outside"));
  return manager;
}

// Reflection and shadow over one floor, each holding its parts in its own child slots.
inline SmartPointer<PlanarReflection> RichReflection() {
  SmartPointer<TriMesh> floor = Triangle("floor");
  SmartPointer<TriMesh> object = Triangle("object", {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  SmartPointer<PlanarReflection> node(new PlanarReflection(object, floor, 0.4f));
  node->AddChild(object);
  node->AddChild(floor);
  return node;
}

inline SmartPointer<PlanarShadow> RichShadow() {
  SmartPointer<TriMesh> floor = Triangle("floor");
  SmartPointer<TriMesh> caster = Triangle("caster", {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  SmartPointer<DirectionalLight> light(new DirectionalLight);
  // Unit length, as 0.36 + 0.64 = 1, and slanting down in z from the caster at z = 1.
  light->direction = {0.6f, 0.0f, -0.8f};
  light->SetName("sun");
  SmartPointer<PlanarShadow> node(new PlanarShadow(caster, floor, light));
  node->AddChild(caster);
  node->AddChild(floor);
  return node;
}

inline SmartPointer<BumpMap> RichBump(bool modulated = true) {
  SmartPointer<TriMesh> object = Triangle("bumped");
  SmartPointer<Texture> normals(new Texture);
  normals->SetName("normal map");
  SmartPointer<DirectionalLight> light(new DirectionalLight);
  SmartPointer<BumpMap> node(new BumpMap(object, normals, light, modulated));
  node->AddChild(object);
  return node;
}

inline SmartPointer<GlossMap> RichGloss(int unit = 1) {
  SmartPointer<TriMesh> object = Triangle("glossy");
  SmartPointer<Texture> gloss(new Texture);
  SmartPointer<GlossMap> node(new GlossMap(object, gloss, unit));
  node->AddChild(object);
  return node;
}

}  // namespace partition_test
