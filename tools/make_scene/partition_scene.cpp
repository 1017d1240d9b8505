#include "tools/make_scene/partition_scene.hpp"

#include <cmath>

#include "engine/core/Quaternion.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/extras/BspTree.hpp"
#include "engine/extras/BumpMap.hpp"
#include "engine/extras/ConvexRegion.hpp"
#include "engine/extras/ConvexRegionManager.hpp"
#include "engine/extras/Portal.hpp"
#include "engine/extras/GlossMap.hpp"
#include "engine/extras/PlanarReflection.hpp"
#include "engine/extras/PlanarShadow.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace partition_scene {

using default_scene::make_cube;
using default_scene::make_depth_test;
using default_scene::make_lights;
using default_scene::make_sky;
using default_scene::make_sun;

namespace {

constexpr float PI = 3.14159265358979f;

float radians(float degrees) { return degrees * PI / 180.0f; }

MaterialState* make_material(ColorRGB ambient, ColorRGB diffuse) {
  auto* material = new MaterialState;
  material->ambient = ambient;
  material->diffuse = diffuse;
  material->specular = ColorRGB(0.0f, 0.0f, 0.0f);
  material->shininess = 0.0f;
  return material;
}

// A square of half size `h` in the y = 0 plane, facing up.
SmartPointer<TriMesh> make_floor(const char* name, float h) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, Vector3::UNIT_Y);
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> floor(new TriMesh(4, positions, normals, nullptr, nullptr, 2, indices));
  floor->SetName(name);
  return floor;
}

// A square of half size `h` in its z = 0 plane facing +z, the normal map's coordinates in
// set 0 (the tangent frames) and set B.
SmartPointer<TriMesh> make_panel(float h) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, Vector3::UNIT_Z);
  // White: the bump map's second pass is unlit and shows the vertex colours.
  auto* colours = new SmartColorRGBDataContainer;
  colours->GetElements().assign(4, ColorRGB(1.0f, 1.0f, 1.0f));
  auto* uv = new SmartVector2fDataContainer;
  uv->GetElements() = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> panel(
      new TriMesh(4, positions, normals, colours, uv, 2, indices, nullptr, nullptr, nullptr, uv));
  panel->SetName("panel");
  return panel;
}

// Rotation keys about `axis` at `degrees[k]`, after `base`, at even times over the loop.
KeyframeController* make_turn(const char* name, const Vector3& place, const Vector3& axis,
                              const float (&degrees)[5], const Quaternion& base) {
  constexpr int KEYS = 5;
  float times[KEYS], scales[KEYS];
  Vector3 places[KEYS];
  Quaternion turns[KEYS];
  for (int k = 0; k < KEYS; ++k) {
    times[k] = float(LOOP_SECONDS) * float(k) / float(KEYS - 1);
    places[k] = place;
    Quaternion spin;
    spin.FromAngleAxis(radians(degrees[k]), axis);
    turns[k] = spin * base;
    scales[k] = 1.0f;
  }
  auto* turn = new KeyframeController;
  turn->SetName(name);
  turn->SetSharedQuantity(KEYS);
  turn->SetSharedTimes(times);
  turn->SetTranslateKeys(places);
  turn->SetRotateKeys(turns);
  turn->SetScaleKeys(scales);
  turn->SetRepeat(Controller::RT_WRAP);
  turn->SetMinTime(0.0f);
  turn->SetMaxTime(float(LOOP_SECONDS));
  return turn;
}

// Two upright walls crossing at (BSP_X, z = BSP_Z), each at 45 degrees to the view, as
// triangles for the partition tree: the first wall's plane cuts the second in two.
std::vector<BspTriangle> crossing_walls() {
  std::vector<BspTriangle> triangles;
  const float r = BSP_HALF / std::sqrt(2.0f);
  auto wall = [&](const Vector3& along, const ColorRGB& colour) {
    const Vector3 centre(BSP_X, 0.0f, BSP_Z), up(0.0f, BSP_HEIGHT, 0.0f);
    const Vector3 a = centre - r * along, b = centre + r * along;
    Vector3 normal = along.Cross(Vector3::UNIT_Y);
    normal.Normalize();
    const Vector3 corners[2][3] = {{a, b, b + up}, {a, b + up, a + up}};
    for (const auto& corner : corners) {
      BspTriangle t;
      for (int k = 0; k < 3; ++k) {
        t.position[k] = corner[k];
        t.normal[k] = normal;
        t.color[k] = colour;
      }
      t.hasNormals = t.hasColors = true;
      triangles.push_back(t);
    }
  };
  wall(Vector3(1.0f, 0.0f, -1.0f), ColorRGB(BSP_FIRST_R, BSP_FIRST_G, BSP_FIRST_B));
  wall(Vector3(1.0f, 0.0f, 1.0f), ColorRGB(BSP_SECOND_R, BSP_SECOND_G, BSP_SECOND_B));
  return triangles;
}

// Each coplanar mesh of the tree gets a material of its triangles' colour: lit meshes show
// their material, not their vertex colours.
void colour_walls(Node& node) {
  for (int i = 0; i < node.GetQuantity(); ++i) {
    Spatial* child = node.GetChildAt(i).Get();
    if (auto* mesh = dynamic_cast<TriMesh*>(child)) {
      if (mesh->GetColors() && !mesh->GetColors()->GetElements().empty()) {
        const ColorRGB c = mesh->GetColors()->GetElements().front();
        mesh->PutRenderState(make_material(c, c));
      }
    } else if (auto* inner = dynamic_cast<Node*>(child)) {
      colour_walls(*inner);
    }
  }
}

// An upright wall across x0 ... x1 in the plane z = BACK_WALL_Z, behind the hall's doors,
// facing +z.
SmartPointer<TriMesh> make_back_wall(const char* name, float x0, float x1, ColorRGB colour) {
  auto* positions = new SmartVector3fDataContainer;
  const float z = BACK_WALL_Z, top = BACK_WALL_TOP;
  positions->GetElements() = {{x0, 0, z}, {x1, 0, z}, {x1, top, z}, {x0, top, z}};
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements().assign(4, Vector3::UNIT_Z);
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2, 0, 2, 3};
  SmartPointer<TriMesh> wall(new TriMesh(4, positions, normals, nullptr, nullptr, 2, indices));
  wall->SetName(name);
  wall->PutRenderState(make_material(colour, colour));
  wall->AppendEffectState(new EffectModel);
  return wall;
}

// A portal rectangle in the plane z, its corners counter-clockwise as seen from +z (the
// side that looks through it), so that its planes face into the view it narrows.
SmartPointer<Portal> make_window(float x0, float x1, float y0, float y1, float z, ConvexRegion* behind,
                                 bool open) {
  return SmartPointer<Portal>(new Portal({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, behind, open));
}

// The rooms along -z: the camera's room (z > ROOM_WINDOW_Z) looks into the hall through a
// window as wide as the view; the hall (down to ROOMS_BACK_Z) shows `hall` and looks
// through an open door into the gallery (x > 0) with its cyan wall, and holds a closed
// door to the closet (x < 0) with its green wall, which is therefore never drawn.
SmartPointer<ConvexRegionManager> make_rooms(Node* hall) {
  SmartPointer<ConvexRegion> gallery(new ConvexRegion(
      {}, make_back_wall("gallery wall", 0.3f, 3.6f, ColorRGB(GALLERY_R, GALLERY_G, GALLERY_B))));
  gallery->SetName("gallery");
  SmartPointer<ConvexRegion> closet(new ConvexRegion(
      {}, make_back_wall("closet wall", -3.6f, -0.3f, ColorRGB(CLOSET_R, CLOSET_G, CLOSET_B))));
  closet->SetName("closet");
  const float back = ROOMS_BACK_Z;
  SmartPointer<ConvexRegion> inside(new ConvexRegion(
      {make_window(0.2f, 3.8f, -0.5f, 3.5f, back, gallery, true),
       make_window(-3.8f, -0.2f, -0.5f, 3.5f, back, closet, false)},
      hall));
  inside->SetName("hall");
  SmartPointer<ConvexRegion> room(new ConvexRegion(
      {make_window(-20.0f, 20.0f, -10.0f, 20.0f, ROOM_WINDOW_Z, inside, true)}, nullptr));
  room->SetName("camera room");

  SmartPointer<BspNode> far_side(new BspNode);
  far_side->SetName("gallery or closet");
  far_side->modelPlane = Plane(Vector3::UNIT_X, 0.0f);
  far_side->SetPositiveChild(gallery);
  far_side->SetNegativeChild(closet);
  SmartPointer<BspNode> middle(new BspNode);
  middle->SetName("hall or beyond");
  middle->modelPlane = Plane(Vector3::UNIT_Z, back);
  middle->SetPositiveChild(inside);
  middle->SetNegativeChild(far_side);
  SmartPointer<ConvexRegionManager> rooms(new ConvexRegionManager);
  rooms->SetName("rooms");
  rooms->modelPlane = Plane(Vector3::UNIT_Z, ROOM_WINDOW_Z);
  rooms->SetPositiveChild(room);
  rooms->SetNegativeChild(middle);
  return rooms;
}

}  // namespace

SmartPointer<CameraNode> make_camera(const char* name, const Vector3& eye, const Vector3& target) {
  return default_scene::make_camera(name, eye, target, 400.0f);
}

std::vector<uint8_t> gloss_map_rgba() {
  std::vector<uint8_t> rgba;
  rgba.reserve(size_t(4 * GLOSS_MAP_SIZE * GLOSS_MAP_SIZE));
  for (int y = 0; y < GLOSS_MAP_SIZE; ++y)
    for (int x = 0; x < GLOSS_MAP_SIZE; ++x) {
      const uint8_t alpha = x < GLOSS_MAP_SIZE / 2 ? 255 : 0;
      rgba.insert(rgba.end(), {20, 40, 110, alpha});
    }
  return rgba;
}

std::vector<uint8_t> normal_map_rgb() {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(3 * NORMAL_MAP_SIZE * NORMAL_MAP_SIZE));
  for (int y = 0; y < NORMAL_MAP_SIZE; ++y)
    for (int x = 0; x < NORMAL_MAP_SIZE; ++x) {
      const bool up = (x * STRIPES / NORMAL_MAP_SIZE) % 2 == 0;
      if (up)
        rgb.insert(rgb.end(), {128, 128, 255});
      else
        rgb.insert(rgb.end(), {255, 128, 128});
    }
  return rgb;
}

SmartPointer<Node> build(const char* normal_map_file, const char* gloss_map_file) {
  SmartPointer<Node> root(new Node);
  root->SetName("partition scene");

  root->PutRenderState(make_depth_test());

  DirectionalLight* sun = make_sun("sun", Vector3(SUN_X, SUN_Y, SUN_Z), ColorRGB(1.0f, 1.0f, 1.0f));
  // The panel's lamp shines straight at it, along the panel's normal at rest.
  DirectionalLight* lamp =
      make_sun("lamp", Vector3(0.0f, 0.0f, -1.0f), ColorRGB(0.8f, 0.8f, 0.8f), ColorRGB(1.0f, 1.0f, 1.0f));
  root->PutRenderState(make_lights({sun, lamp, make_sky("sky", ColorRGB(0.3f, 0.3f, 0.3f))}));
  // No texture but where a node sets one.
  root->PutRenderState(new TextureState);

  // What the hall shows, drawn through the window from the camera's room.
  SmartPointer<Node> hall(new Node);
  hall->SetName("hall contents");

  // The cube turns a full turn about the vertical each loop, tilted so that its top and
  // sides show. The mirror and the shadow each hold a cube of their own, both turning
  // alike: a part held by two such nodes would be hidden by one of them for good.
  auto turning_cube = [](const char* name) {
    SmartPointer<TriMesh> cube = make_cube("cube", CUBE_HALF);
    cube->SetName(name);
    cube->PutRenderState(make_material({0.9f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}));
    cube->AppendEffectState(new EffectModel);
    Quaternion tilt;
    tilt.FromAngleAxis(radians(30.0f), Vector3::UNIT_X);
    const float full_turn[5] = {0.0f, 90.0f, 180.0f, 270.0f, 360.0f};
    const Vector3 place(CUBE_X, CUBE_Y, CUBE_Z);
    cube->AttachController(make_turn("cube turn", place, Vector3::UNIT_Y, full_turn, tilt));
    cube->localTranslate = place;
    return cube;
  };
  SmartPointer<TriMesh> cube = turning_cube("cube");
  SmartPointer<TriMesh> caster = turning_cube("shadow caster");

  SmartPointer<TriMesh> floor = make_floor("floor", FLOOR_HALF);
  floor->PutRenderState(make_material({0.5f, 0.5f, 0.5f}, {0.55f, 0.55f, 0.55f}));
  floor->AppendEffectState(new EffectModel);

  SmartPointer<PlanarReflection> mirror(new PlanarReflection(cube, floor, 0.4f));
  mirror->SetName("mirror floor");
  mirror->AddChild(cube);
  mirror->AddChild(floor);
  hall->AddChild(mirror);

  // The shadow's own plane: the floor again, blended to nothing, so that it marks the
  // floor's pixels without drawing over the mirror image.
  SmartPointer<TriMesh> mark = make_floor("shadow mark", FLOOR_HALF);
  auto* nothing = new BlendingState;
  nothing->enabled = true;
  nothing->source = BlendingState::BF_ZERO;
  nothing->destination = BlendingState::BF_ONE;
  mark->PutRenderState(nothing);
  mark->AppendEffectState(new EffectModel);
  SmartPointer<PlanarShadow> shadow(new PlanarShadow(caster, mark, sun));
  shadow->SetName("floor shadow");
  shadow->AddChild(caster);
  shadow->AddChild(mark);
  hall->AddChild(shadow);

  SmartPointer<TriMesh> panel = make_panel(PANEL_HALF);
  panel->PutRenderState(make_material({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}));
  panel->AppendEffectState(new EffectModel);
  const float swing[5] = {0.0f, 35.0f, 0.0f, -35.0f, 0.0f};
  const Vector3 panel_place(PANEL_X, PANEL_Y, PANEL_Z);
  panel->AttachController(
      make_turn("panel swing", panel_place, Vector3::UNIT_Y, swing, Quaternion(1.0f, 0.0f, 0.0f, 0.0f)));
  panel->localTranslate = panel_place;
  auto* normals = new Texture;
  normals->SetName("stripes");
  normals->SetImage(new Image(normal_map_file));
  normals->filter = Texture::FM_NEAREST;
  normals->mipmap = Texture::MM_NONE;
  SmartPointer<BumpMap> bump(new BumpMap(panel, normals, lamp, false));
  bump->SetName("bump panel");
  bump->AddChild(panel);
  hall->AddChild(bump);

  // The gloss plate: its specular light shows only on the gloss picture's left half.
  SmartPointer<TriMesh> plate = make_panel(GLOSS_HALF);
  plate->SetName("gloss plate");
  auto* shiny = make_material({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  shiny->specular = ColorRGB(1.0f, 1.0f, 1.0f);
  shiny->shininess = 4.0f;
  plate->PutRenderState(shiny);
  plate->AppendEffectState(new EffectModel);
  plate->localTranslate = Vector3(GLOSS_X, GLOSS_Y, GLOSS_Z);
  auto* gloss_texture = new Texture;
  gloss_texture->SetName("gloss");
  gloss_texture->SetImage(new Image(gloss_map_file));
  gloss_texture->filter = Texture::FM_NEAREST;
  gloss_texture->mipmap = Texture::MM_NONE;
  SmartPointer<GlossMap> gloss(new GlossMap(plate, gloss_texture, 0));
  gloss->SetName("gloss map");
  gloss->AddChild(plate);
  hall->AddChild(gloss);

  // The crossing walls without the depth buffer, drawn last so that nothing is drawn over
  // them: only the tree's back-to-front order hides the far part of each wall behind the
  // near part of the other.
  std::vector<BspTriangle> walls = crossing_walls();
  SmartPointer<BspTree> tree(new BspTree(walls));
  tree->SetName("crossing walls");
  auto* no_depth = new ZBufferState;
  no_depth->enabled = false;
  no_depth->writable = false;
  tree->PutRenderState(no_depth);
  auto* both_sides = new CullState;
  both_sides->enabled = false;
  tree->PutRenderState(both_sides);
  colour_walls(*tree);
  hall->AddChild(tree);

  root->AddChild(make_rooms(hall));
  root->AddChild(make_camera("partition camera", {EYE_X, EYE_Y, EYE_Z},
                             {TARGET_X, TARGET_Y, TARGET_Z}));
  return root;
}

}  // namespace partition_scene
