#include "tools/make_scene/default_scene.hpp"

#include <algorithm>
#include <cmath>

#include "engine/animation/MorphOstiController.hpp"
#include "engine/animation/PerAxisOstiController.hpp"
#include "engine/animation/QuaternionOstiController.hpp"
#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Stream.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/SpotLight.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/extras/IKController.hpp"
#include "engine/extras/IKGoal.hpp"
#include "engine/extras/IKJoint.hpp"
#include "engine/extras/LightTargetNode.hpp"
#include "engine/extras/ParticleController.hpp"
#include "engine/extras/Particles.hpp"
#include "engine/extras/SkinController.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/BezierCylinder.hpp"
#include "engine/surfaces/BezierRectangle.hpp"
#include "engine/surfaces/BezierTriangle.hpp"

#include <cstdio>
#include <memory>
#include <vector>

namespace default_scene {

namespace {

constexpr float PI = 3.14159265358979f;

float radians(float degrees) { return degrees * PI / 180.0f; }

// A torus around the y axis: `rings` steps around the axis, `sides` around the tube, with a
// seam of repeated vertices so that the texture coordinates run on (the picture repeats six
// times around and twice across the tube).
SmartPointer<TriMesh> make_torus(float radius, float tube, int rings, int sides) {
  const int columns = rings + 1, rows = sides + 1;
  const int vertex_count = columns * rows;
  auto* positions = new SmartVector3fDataContainer(vertex_count);
  auto* normals = new SmartVector3fDataContainer(vertex_count);
  auto* texcoords = new SmartVector2fDataContainer(vertex_count);
  for (int i = 0; i < columns; ++i) {
    const float around = 2.0f * PI * float(i) / float(rings);
    const Vector3 outward(std::cos(around), 0.0f, std::sin(around));
    for (int j = 0; j < rows; ++j) {
      const float across = 2.0f * PI * float(j) / float(sides);
      const Vector3 normal = std::cos(across) * outward + Vector3(0.0f, std::sin(across), 0.0f);
      const size_t v = size_t(i) * size_t(rows) + size_t(j);
      positions->GetElements()[v] = radius * outward + tube * normal;
      normals->GetElements()[v] = normal;
      texcoords->GetElements()[v] = {6.0f * float(i) / float(rings), 2.0f * float(j) / float(sides)};
    }
  }
  const int triangle_count = 2 * rings * sides;
  auto* indices = new SmartIntDataContainer(3 * triangle_count);
  int32_t* index = indices->GetArray();
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const int32_t a = i * rows + j, b = (i + 1) * rows + j;
      // Counter-clockwise seen from outside.
      const int32_t corners[6] = {a, a + 1, b, b, a + 1, b + 1};
      for (int32_t corner : corners) *index++ = corner;
    }
  SmartPointer<TriMesh> torus(new TriMesh(vertex_count, positions, normals, nullptr, texcoords,
                                          triangle_count, indices));
  torus->SetName(TORUS_NAME);
  return torus;
}

// A square of side `size` in the y = 0 plane, facing up.
SmartPointer<TriMesh> make_plate(float size) {
  const float h = size / 2.0f;
  auto* positions = new SmartVector3fDataContainer(4);
  auto* normals = new SmartVector3fDataContainer(4);
  auto* texcoords = new SmartVector2fDataContainer(4);
  const Vector3 corners[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
  const Vector2f uv[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (size_t k = 0; k < 4; ++k) {
    positions->GetElements()[k] = corners[k];
    normals->GetElements()[k] = Vector3::UNIT_Y;
    texcoords->GetElements()[k] = uv[k];
  }
  auto* indices = new SmartIntDataContainer(6);
  const int32_t order[6] = {0, 1, 2, 0, 2, 3};
  for (size_t k = 0; k < 6; ++k) indices->GetElements()[k] = order[k];
  SmartPointer<TriMesh> plate(new TriMesh(4, positions, normals, nullptr, texcoords, 2, indices));
  plate->SetName(PLATE_NAME);
  return plate;
}

MaterialState* make_material(ColorRGB ambient, ColorRGB diffuse, ColorRGB specular,
                             float shininess) {
  auto* material = new MaterialState;
  material->ambient = ambient;
  material->diffuse = diffuse;
  material->specular = specular;
  material->shininess = shininess;
  return material;
}


// Each bar a quarter turn about the vertical of the torus tilted by 60 degrees, and a lift
// or a drop of half a unit; after four bars the torus is back where it started.
KeyframeController* make_tumble() {
  constexpr int KEYS = 5;
  const float bar = float(composition_timing::BAR);
  float times[KEYS];
  Vector3 places[KEYS];
  Quaternion turns[KEYS];
  float scales[KEYS];
  Quaternion tilt;
  tilt.FromAngleAxis(radians(60.0f), Vector3::UNIT_X);
  for (int k = 0; k < KEYS; ++k) {
    times[k] = bar * float(k);
    places[k] = Vector3(0.0f, k % 2 ? 2.0f : 1.5f, 0.0f);
    Quaternion spin;
    spin.FromAngleAxis(radians(90.0f * float(k)), Vector3::UNIT_Y);
    turns[k] = spin * tilt;
    scales[k] = 1.0f;
  }
  auto* tumble = new KeyframeController;
  tumble->SetName("tumble");
  tumble->SetSharedQuantity(KEYS);
  tumble->SetSharedTimes(times);
  tumble->SetTranslateKeys(places);
  tumble->SetRotateKeys(turns);
  tumble->SetScaleKeys(scales);
  tumble->SetRepeat(Controller::RT_WRAP);
  tumble->SetMinTime(0.0f);
  tumble->SetMaxTime(float(LOOP_SECONDS));
  return tumble;
}

// ---- the animated pieces ----

// The six corners of a double pyramid: four around the middle, then the top and the bottom
// at `height` above and below.
SmartVector3fDataContainer* diamond_corners(float width, float height) {
  auto* corners = new SmartVector3fDataContainer(6);
  const Vector3 places[6] = {{width, 0, 0}, {0, 0, -width}, {-width, 0, 0}, {0, 0, width},
                             {0, height, 0}, {0, -height, 0}};
  for (size_t k = 0; k < 6; ++k) corners->GetElements()[k] = places[k];
  return corners;
}

// A double pyramid.
SmartPointer<TriMesh> make_diamond(float width, float height) {
  auto* indices = new SmartIntDataContainer(24);
  int i = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t next = (k + 1) % 4;
    // Counter-clockwise seen from outside: the upper face, then the lower one.
    const int32_t faces[6] = {k, next, 4, next, k, 5};
    for (int32_t corner : faces) indices->GetElements()[size_t(i++)] = corner;
  }
  // Normals outwards from the middle; the morph moves the corners under them.
  SmartVector3fDataContainer* corners = diamond_corners(width, height);
  auto* normals = new SmartVector3fDataContainer(6);
  for (size_t k = 0; k < 6; ++k) {
    normals->GetElements()[k] = corners->GetElements()[k];
    normals->GetElements()[k].Normalize();
  }
  SmartPointer<TriMesh> diamond(
      new TriMesh(6, corners, normals, nullptr, nullptr, 8, indices));
  diamond->SetName(DIAMOND_NAME);
  return diamond;
}

// A lit, untextured piece of `colour`; its material.
MaterialState* paint(Geometry* mesh, ColorRGB colour, const char* material_name = nullptr) {
  MaterialState* material =
      make_material(0.5f * colour, colour, {0.25f, 0.25f, 0.25f}, 0.3f);
  if (material_name) material->SetName(material_name);
  mesh->PutRenderState(material);
  mesh->PutRenderState(new TextureState);
  mesh->AppendEffectState(new EffectModel);
  return material;
}

// Exported tracks loop after the last key.
constexpr int32_t ORT_LOOP = 2;

// A raw-key track of the field `param` with records of key type `type`: each key is its
// time in seconds, then its channel values.
template <class Track>
Track* make_track(const char* name, int32_t type, int32_t param,
                  std::initializer_list<std::initializer_list<float>> keys) {
  auto* track = new Track;
  track->SetName(name);
  track->SetFlag(1);
  track->SetExposed(true);
  track->SetType(type);
  track->SetParamID(param);
  track->SetORT(1, ORT_LOOP);
  RawKeyList* records = track->CreateKeys();
  for (const auto& key : keys) records->Add(*key.begin(), key.begin() + 1);
  track->UpdateTimeRange();
  return track;
}

// Key times of the tracks, in bars of the music.
float bars(float count) { return count * float(composition_timing::BAR); }

// Slides a little to the side over two bars and back.
Controller* make_hop(const Vector3& place) {
  return make_track<Vector3OstiController>(
      HOPPER_TRACK, OstiController::KEY_LINEAR, Spatial::PARAM_LOCAL_TRANSLATE,
      {{0.0f, place.x, place.y, place.z},
       {bars(2), place.x + 0.6f, place.y, place.z},
       {bars(4), place.x, place.y, place.z}});
}

// A full turn about the vertical in four bars, through TCB keys a quarter turn apart.
Controller* make_spin() {
  auto* spin = new QuaternionOstiController;
  spin->SetName("spin");
  spin->SetFlag(1);
  spin->SetType(OstiController::KEY_TCB);
  spin->SetParamID(Spatial::PARAM_LOCAL_ROTATE);
  spin->SetORT(1, ORT_LOOP);
  std::vector<QuaternionOstiController::RawKey> keys;
  for (int k = 0; k <= 4; ++k) {
    QuaternionOstiController::RawKey key;
    key.seconds = bars(float(k));
    key.value.FromAngleAxis(radians(90.0f * float(k)), Vector3::UNIT_Y);
    key.tension = 0.25f;
    key.easeIn = key.easeOut = 0.2f;
    keys.push_back(key);
  }
  spin->SetKeys(std::move(keys));
  spin->UpdateTimeRange();
  return spin;
}

// Rolls about x, pitches about y and yaws about z, each angle track of its own (degrees in
// the keys, radians in the composite's fields).
Controller* make_tumble_angles() {
  auto* euler = new EulerOstiController;
  euler->SetName("roll");
  euler->SetFlag(1);
  euler->SetParamID(Spatial::PARAM_LOCAL_ROTATE);
  euler->SetORT(1, ORT_LOOP);
  const float peaks[3] = {180.0f, 90.0f, 45.0f};
  for (int axis = 0; axis < 3; ++axis) {
    auto* angle = make_track<FloatOstiController>(
        euler->GetAxisTrackName(axis), OstiController::KEY_LINEAR,
        PerAxisOstiController::PARAM_FIRST + axis,
        {{0.0f, 0.0f}, {bars(2), peaks[axis]}, {bars(4), 0.0f}});
    angle->SetValueKind(1);
    angle->SetTarget(euler);
    euler->SetChild(axis, angle);
  }
  euler->UpdateTimeRange();
  return euler;
}

// White to yellow in two bars and back.
Controller* make_glow() {
  return make_track<ColorRGBOstiController>(
      BEACON_TRACK, OstiController::KEY_LINEAR, MaterialState::PARAM_DIFFUSE,
      {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
       {bars(2), 0.95f, 0.95f, 0.05f, 1.0f},
       {bars(4), 1.0f, 1.0f, 1.0f, 1.0f}});
}

// Shown for a bar, hidden for the next.
Controller* make_blink() {
  auto* blink = make_track<IntOstiController>(
      BLINKER_TRACK, OstiController::KEY_STEPPED, Spatial::PARAM_VISIBLE,
      {{0.0f, 1.0f}, {bars(1), 0.0f}, {bars(2), 1.0f}, {bars(3), 0.0f}, {bars(4), 1.0f}});
  blink->SetValueKind(2);
  return blink;
}

// Flat to tall in a bar, back in the next.
Controller* make_swell(float width, float low, float high) {
  auto* swell = new MorphOstiController;
  swell->SetName("swell");
  swell->SetFlag(1);
  swell->SetORT(1, ORT_LOOP);
  swell->GetTargets().emplace_back(diamond_corners(width, low));
  swell->GetTargets().emplace_back(diamond_corners(width, high));
  std::vector<MorphOstiController::RawKey> keys(3);
  for (int k = 0; k < 3; ++k) {
    keys[size_t(k)].seconds = bars(float(k));
    keys[size_t(k)].list = {float(k % 2)};
  }
  swell->SetKeys(std::move(keys));
  swell->UpdateTimeRange();
  return swell;
}

// Small pieces around the torus, clear of the views' middle, none of them green, red or
// blue, so that the torus, the plate and the plasma around the scene stay told apart.
void add_pieces(Node* root) {
  const ColorRGB white(0.9f, 0.9f, 0.9f), yellow(0.95f, 0.95f, 0.05f);

  const Vector3 hop_place(HOPPER_PLACE[0], HOPPER_PLACE[1], HOPPER_PLACE[2]);
  SmartPointer<TriMesh> hopper = make_cube(HOPPER_NAME, 0.25f);
  paint(hopper, white);
  hopper->localTranslate = hop_place;
  hopper->AttachController(make_hop(hop_place));
  root->AddChild(hopper);

  SmartPointer<TriMesh> spinner = make_cube(SPINNER_NAME, 0.25f);
  paint(spinner, white);
  spinner->localTranslate = Vector3(2.1f, 0.3f, 0.5f);
  spinner->AttachController(make_spin());
  root->AddChild(spinner);

  SmartPointer<TriMesh> tumbler = make_cube(TUMBLER_NAME, 0.2f);
  paint(tumbler, white);
  tumbler->localTranslate = Vector3(2.0f, 0.5f, -2.8f);
  tumbler->AttachController(make_tumble_angles());
  root->AddChild(tumbler);

  SmartPointer<TriMesh> beacon = make_cube(BEACON_NAME, 0.25f);
  paint(beacon, white, BEACON_PAINT_NAME)->AttachController(make_glow());
  beacon->localTranslate = Vector3(-2.4f, 0.45f, -1.0f);
  root->AddChild(beacon);

  SmartPointer<TriMesh> blinker = make_cube(BLINKER_NAME, 0.25f);
  paint(blinker, yellow);
  blinker->localTranslate = Vector3(2.4f, 0.45f, -1.0f);
  blinker->AttachController(make_blink());
  root->AddChild(blinker);

  SmartPointer<TriMesh> diamond = make_diamond(0.3f, 0.15f);
  paint(diamond, white);
  diamond->localTranslate = Vector3(-2.0f, 0.6f, -2.8f);
  diamond->AttachController(make_swell(0.3f, 0.15f, 0.5f));
  root->AddChild(diamond);
}

}  // namespace

ZBufferState* make_depth_test() {
  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->writable = true;
  depth->compareFunction = AlphaState::CF_LEQUAL;
  return depth;
}

DirectionalLight* make_sun(const char* name, Vector3 direction, ColorRGB diffuse, ColorRGB specular) {
  auto* sun = new DirectionalLight;
  sun->SetName(name);
  sun->direction = direction;
  sun->direction.Normalize();
  sun->diffuse = diffuse;
  sun->specular = specular;
  return sun;
}

AmbientLight* make_sky(const char* name, ColorRGB ambient) {
  auto* sky = new AmbientLight;
  sky->SetName(name);
  sky->ambient = ambient;
  return sky;
}

LightState* make_lights(std::initializer_list<Light*> lights) {
  auto* state = new LightState;
  for (Light* light : lights) state->AttachLight(light);
  return state;
}

SmartPointer<CameraNode> make_camera(const char* name, const Vector3& eye, const Vector3& target,
                                     float farDistance) {
  auto* camera = new Camera;
  camera->SetName(name);
  constexpr float FIELD_OF_VIEW = 50.0f;
  camera->SetFieldOfView(FIELD_OF_VIEW);
  camera->SetFrustum(FIELD_OF_VIEW, 4.0f / 3.0f, 0.5f, farDistance);
  SmartPointer<CameraNode> node(new CameraNode(camera));
  node->SetName(name);
  Vector3 forward = target - eye;
  forward.Normalize();
  Vector3 right = forward.Cross(Vector3::UNIT_Y);
  right.Normalize();
  const Vector3 up = right.Cross(forward);
  const Matrix3 axes(right.x, up.x, -forward.x, right.y, up.y, -forward.y, right.z, up.z,
                     -forward.z);
  node->localRotate.FromRotationMatrix(axes);
  node->localTranslate = eye;
  return node;
}

SmartPointer<Node> build(const char* image_file) {
  SmartPointer<Node> root(new Node);
  root->SetName("default scene");

  root->PutRenderState(make_depth_test());

  root->PutRenderState(make_lights({
      make_sun("sun", Vector3(-0.5f, -1.0f, -0.35f), ColorRGB(1.0f, 0.97f, 0.9f), ColorRGB(0.6f, 0.6f, 0.6f)),
      make_sky("sky", ColorRGB(0.22f, 0.22f, 0.28f))}));

  auto* texture = new Texture;
  texture->SetName(TEXTURE_NAME);
  texture->SetImage(new Image(image_file));
  texture->apply = Texture::AM_MODULATE;
  texture->uvMode = Texture::WM_WRAP_S_WRAP_T;
  texture->filter = Texture::FM_LINEAR;
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  root->PutRenderState(textures);

  SmartPointer<TriMesh> torus = make_torus(1.0f, 0.42f, 40, 20);
  torus->PutRenderState(make_material({0.45f, 0.45f, 0.45f}, {1.0f, 1.0f, 1.0f},
                                      {0.3f, 0.3f, 0.3f}, 0.25f));
  torus->AppendEffectState(new EffectModel);
  torus->AttachController(make_tumble());
  torus->localTranslate = Vector3(0.0f, 1.5f, 0.0f);
  root->AddChild(torus);

  SmartPointer<TriMesh> plate = make_plate(60.0f);
  plate->PutRenderState(make_material({0.12f, 0.16f, 0.4f}, {0.2f, 0.3f, 0.8f},
                                      {0.0f, 0.0f, 0.0f}, 0.0f));
  // An empty texture state: the plate shows no texture.
  plate->PutRenderState(new TextureState);
  plate->AppendEffectState(new EffectModel);
  root->AddChild(plate);

  add_pieces(root);

  root->AddChild(make_camera(FRONT_CAMERA_NAME, {0.0f, 4.6f, 5.4f}, {0.0f, 1.5f, 0.0f}));
  root->AddChild(make_camera(HIGH_CAMERA_NAME, {4.8f, 5.6f, -2.4f}, {0.0f, 1.5f, 0.0f}));
  return root;
}

const char* curve_level_name(int level) {
  static char names[composition_timing::CURVE_LEVELS][16];
  if (level < 0 || level >= composition_timing::CURVE_LEVELS) return "";
  std::snprintf(names[level], sizeof names[level], "curve level %d", level);
  return names[level];
}

namespace {

// The vase's control points and patches, gathered as they are made.
struct VaseParts {
  std::vector<Vector3> controls;
  std::vector<SmartPointer<BezierPatch>> patches;

  int32_t add(const Vector3& point) {
    controls.push_back(point);
    return int32_t(controls.size() - 1);
  }
};

// A flat patch of the foot at height y: corner `origin`, the edges `along` and `across` (their
// cross product points up, so the patch faces up). Rectangles take P(i, j) = origin +
// i/d along + j/d across, triangles the part of it with i + j <= d.
void add_flat(VaseParts& parts, int degree, bool triangle, Vector3 origin, Vector3 along,
              Vector3 across) {
  const int count = triangle ? (degree + 1) * (degree + 2) / 2 : (degree + 1) * (degree + 1);
  auto indices = std::make_unique<int32_t[]>(size_t(count));
  int k = 0;
  for (int j = 0; j <= degree; ++j)
    for (int i = 0; i <= (triangle ? degree - j : degree); ++i)
      indices[size_t(k++)] = parts.add(origin + along * (float(i) / float(degree)) +
                                       across * (float(j) / float(degree)));
  BezierPatch* patch = nullptr;
  if (triangle && degree == 2) patch = new BezierTriangle2(std::move(indices));
  else if (triangle) patch = new BezierTriangle3(std::move(indices));
  else if (degree == 2) patch = new BezierRectangle2(std::move(indices));
  else patch = new BezierRectangle3(std::move(indices));
  parts.patches.push_back(SmartPointer<BezierPatch>(patch));
}

// The patches of the vase, all facing out (or up).
VaseParts make_vase() {
  VaseParts parts;
  // The body: each patch's first curve is its upper rim, so that the wall faces out.
  for (int p = 0; p < 4; ++p) {
    auto indices = std::make_unique<int32_t[]>(8);
    for (int i = 0; i < 4; ++i) {
      indices[size_t(i)] = parts.add(curve_body_control(p, i, CURVE_BODY_HIGH));
      indices[size_t(4 + i)] = parts.add(curve_body_control(p, i, CURVE_BODY_LOW));
    }
    parts.patches.push_back(SmartPointer<BezierPatch>(new BezierCylinder3(std::move(indices))));
  }
  // The neck: quadratic quarter circles from the body's upper rim in to a narrower one
  // above it; the middle control point lies out at the seams' bisector.
  constexpr float neck_top = 1.1f, neck_radius = 0.6f, middle_out = 1.293f;
  for (int p = 0; p < 4; ++p) {
    const float from = radians(CURVE_SEAM_DEGREES + 90.0f * float(p));
    const float angles[3] = {from, from + radians(45.0f), from + radians(90.0f)};
    auto indices = std::make_unique<int32_t[]>(6);
    for (int i = 0; i < 3; ++i) {
      const float out = i == 1 ? middle_out : 1.0f;
      const Vector3 round(std::cos(angles[i]) * out, 0.0f, std::sin(angles[i]) * out);
      indices[size_t(i)] = parts.add(round * neck_radius + Vector3(0.0f, neck_top, 0.0f));
      indices[size_t(3 + i)] =
          parts.add(round * CURVE_RADIUS + Vector3(0.0f, CURVE_BODY_HIGH, 0.0f));
    }
    parts.patches.push_back(SmartPointer<BezierPatch>(new BezierCylinder2(std::move(indices))));
  }
  // The foot, flat under the body: the middle square out to `inner`, a strip along each of
  // its sides out to `outer`, and a triangle in each corner between two strips.
  constexpr float inner = 0.9f, outer = 1.4f, y = CURVE_BODY_LOW;
  add_flat(parts, 3, false, {-inner, y, -inner}, {0, 0, 2 * inner}, {2 * inner, 0, 0});
  const float sides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int s = 0; s < 4; ++s) {
    // Outward along the side's normal n, the side's tangent t = n turned a quarter.
    const Vector3 n(sides[s][0], 0.0f, sides[s][1]), t(-sides[s][1], 0.0f, sides[s][0]);
    add_flat(parts, 2, false, n * inner - t * inner + Vector3(0, y, 0), t * (2 * inner),
             n * (outer - inner));
    // The corner between this side and the next one: its right angle at inner (n + t).
    add_flat(parts, s % 2 ? 3 : 2, true, (n + t) * inner + Vector3(0, y, 0),
             t * (outer - inner), n * (outer - inner));
  }
  return parts;
}

}  // namespace

SmartPointer<Node> build_curve() {
  SmartPointer<Node> root(new Node);
  root->SetName("curved scene");
  root->PutRenderState(make_depth_test());
  // A strong ambient part keeps the sides turned from the sun yellow too.
  root->PutRenderState(make_lights({
      make_sun("curve sun", Vector3(-0.4f, -0.5f, -1.0f), ColorRGB(1.0f, 1.0f, 1.0f)),
      make_sky("curve sky", ColorRGB(0.6f, 0.6f, 0.6f))}));
  root->PutRenderState(make_material({0.9f, 0.9f, 0.2f}, {0.8f, 0.8f, 0.15f},
                                     {0.1f, 0.1f, 0.1f}, 0.3f));
  root->PutRenderState(new TextureState);

  VaseParts parts = make_vase();
  const int quantity = int(parts.controls.size());
  SmartPointer<SmartVector3fDataContainer> controls(
      new SmartVector3fDataContainer(size_t(quantity)));
  for (int k = 0; k < quantity; ++k) controls->GetElements()[size_t(k)] = parts.controls[size_t(k)];

  SmartPointer<Node> vase(new Node);
  vase->SetName(VASE_NAME);
  {
    // A quarter turn from key to key: the body's four quarters make the loop seamless.
    const float times[2] = {0.0f, float(CURVE_TURN_SECONDS)};
    Vector3 places[2] = {Vector3(0, 0, 0), Vector3(0, 0, 0)};
    Quaternion turns[2];
    turns[0].FromAngleAxis(0.0f, Vector3::UNIT_Y);
    turns[1].FromAngleAxis(radians(90.0f), Vector3::UNIT_Y);
    float scales[2] = {1.0f, 1.0f};
    auto* turn = new KeyframeController;
    turn->SetName("turn");
    turn->SetSharedQuantity(2);
    turn->SetSharedTimes(times);
    turn->SetTranslateKeys(places);
    turn->SetRotateKeys(turns);
    turn->SetScaleKeys(scales);
    turn->SetRepeat(Controller::RT_WRAP);
    turn->SetMinTime(0.0f);
    turn->SetMaxTime(float(CURVE_TURN_SECONDS));
    vase->AttachController(turn);
  }
  root->AddChild(vase);

  const double bar = composition_timing::BAR;
  for (int level = 0; level < composition_timing::CURVE_LEVELS; ++level) {
    SmartPointer<BezierMesh> mesh(
        new BezierMesh(quantity, controls, true, nullptr, nullptr, parts.patches));
    mesh->SetName(curve_level_name(level));
    mesh->SetTessellationLevel(level);
    // Shown from the start of its bar to the start of the next.
    auto* show = new IntOstiController;
    show->SetName(CURVE_TRACK);
    show->SetFlag(1);
    show->SetExposed(true);
    show->SetType(OstiController::KEY_STEPPED);
    show->SetParamID(Spatial::PARAM_VISIBLE);
    show->SetValueKind(2);
    RawKeyList* records = show->CreateKeys();
    const float on = 1.0f, off = 0.0f;
    if (level > 0) records->Add(0.0f, &off);
    records->Add(float(level * bar), &on);
    records->Add(float((level + 1) * bar), &off);
    show->UpdateTimeRange();
    mesh->AttachController(show);
    mesh->visible = level == 0;
    vase->AddChild(mesh);
  }

  SmartPointer<CameraNode> camera =
      make_camera(CURVE_CAMERA_NAME, {0.0f, 0.0f, CURVE_CAMERA_DISTANCE}, {0.0f, 0.0f, 0.0f});
  camera->GetCamera()->SetFieldOfView(CURVE_FIELD_OF_VIEW);
  root->AddChild(camera);
  return root;
}

// A red two-bone arm above the tori, its skin a strip carried by the shoulder and elbow
// nodes; the solver bends both joints about z so that the hand reaches the goal, which
// moves from LOD_GOAL_HIGH down to LOD_GOAL_LOW in two bars and back in two. The strip
// runs on past the hand as a short palm, so the goal's place lies inside it. A narrow spot
// light, added to `lights`, is aimed at the hand by a target node the hand carries.
SmartPointer<Node> make_arm(LightState* lights) {
  using I = SkinController::Influence;
  SmartPointer<Node> arm(new Node);
  arm->SetName(LOD_ARM_NAME);
  auto* goal = new Node;
  goal->SetName("arm goal");
  goal->localTranslate = LOD_GOAL_HIGH;
  auto* shoulder = new Node;
  shoulder->SetName("arm shoulder");
  shoulder->localTranslate = LOD_SHOULDER;
  auto* elbow = new Node;
  elbow->SetName("arm elbow");
  elbow->localTranslate = Vector3(LOD_BONE, 0.0f, 0.0f);
  auto* hand = new Node;
  hand->SetName("arm hand");
  hand->localTranslate = Vector3(LOD_BONE, 0.0f, 0.0f);
  // The goal first, so that its world fields are current when the solver runs.
  arm->AddChild(goal);
  arm->AddChild(shoulder);
  shoulder->AddChild(elbow);
  elbow->AddChild(hand);

  goal->AttachController(make_path("goal path", {LOD_GOAL_HIGH, LOD_GOAL_LOW, LOD_GOAL_HIGH}, goal->localRotate,
                                    4.0 * composition_timing::BAR, Controller::RT_WRAP));

  std::vector<SmartPointer<IKJoint>> joints;
  for (Node* node : {shoulder, elbow, hand}) joints.emplace_back(new IKJoint(node));
  joints[0]->allowRotation[2] = true;
  joints[1]->allowRotation[2] = true;
  std::vector<SmartPointer<IKGoal>> goals;
  goals.emplace_back(new IKGoal(goal, hand, 1.0f));
  auto* solver = new IKController(joints, goals, 8, IKController::END_TO_ROOT);
  solver->SetName("arm solver");
  shoulder->AttachController(solver);

  // Pairs of vertices across the strip: the shoulder and the elbow on the upper bone, the
  // hand and the palm's end on the forearm. One triangle group: the mesh makes its normals
  // from it.
  const float w = 0.5f * LOD_ARM_WIDTH;
  auto* vertices = new SmartVector3fDataContainer;
  auto* colours = new SmartColorRGBDataContainer;
  const float along[4] = {0.0f, LOD_BONE, 2.0f * LOD_BONE, 2.0f * LOD_BONE + LOD_PALM};
  std::vector<I> upper, fore;
  for (int k = 0; k < 4; ++k) {
    for (float across : {-w, w}) {
      const int vertex = int(vertices->GetElements().size());
      vertices->GetElements().push_back(LOD_SHOULDER + Vector3(along[k], across, 0.0f));
      colours->GetElements().push_back(ColorRGB(1.0f, 1.0f, 1.0f));
      (k < 2 ? upper : fore).push_back(I{vertex, 1.0f, Vector3(along[k] - (k < 2 ? 0.0f : LOD_BONE), across, 0.0f)});
    }
  }
  auto* indices = new SmartIntDataContainer;
  for (int a = 0; a < 6; a += 2) {
    for (int i : {a, a + 2, a + 3, a, a + 3, a + 1}) indices->GetElements().push_back(i);
  }
  auto* groups = new SmartIntDataContainer;
  groups->GetElements().assign(6, 1);
  SmartPointer<TriMesh> strip(new TriMesh(8, vertices, nullptr, colours, nullptr, 6, indices, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, groups));
  strip->SetName("arm skin");
  paint(strip, ColorRGB(0.95f, 0.15f, 0.1f));
  auto* skin = new SkinController;
  skin->SetName("arm skin bones");
  skin->SetBones({shoulder, elbow}, {upper, fore});
  strip->AttachController(skin);
  arm->AddChild(strip);

  auto* spot = new SpotLight;
  spot->SetName("arm spot");
  spot->SetAimType(Light::LT_TARGET);
  spot->location = LOD_SPOT_PLACE;
  spot->diffuse = ColorRGB(1.0f, 1.0f, 1.0f);
  spot->SetAngle(LOD_SPOT_ANGLE);
  lights->AttachLight(spot);
  auto* aim = new LightTargetNode(1, 1, spot);
  aim->SetName("arm spot aim");
  hand->AddChild(aim);
  return arm;
}

SmartPointer<Node> build_distance() {
  SmartPointer<Node> root(new Node);
  root->SetName("distance scene");
  root->PutRenderState(make_depth_test());
  LightState* lights = make_lights({
      make_sun("distance sun", Vector3(-0.3f, -0.4f, -1.0f), ColorRGB(1.0f, 1.0f, 1.0f)),
      make_sky("distance sky", ColorRGB(0.35f, 0.35f, 0.35f))});
  root->PutRenderState(lights);
  root->PutRenderState(new TextureState);

  // The tori lie around the node's y axis; a quarter turn about x shows their hole to the
  // camera.
  SmartPointer<DlodNode> lod(new DlodNode(3));
  lod->SetName("lod");
  lod->localRotate.FromAngleAxis(radians(90.0f), Vector3::UNIT_X);
  struct Model {
    const char* name;
    int rings, sides;
    ColorRGB colour;
    float min, max;
  };
  const Model models[3] = {
      {"lod near", 40, 20, {0.95f, 0.95f, 0.2f}, 0.0f, LOD_NEAR_EDGE},
      {"lod middle", 16, 8, {0.2f, 0.85f, 0.9f}, LOD_NEAR_EDGE, LOD_FAR_EDGE},
      {"lod far", 8, 4, {0.45f, 0.35f, 0.95f}, LOD_FAR_EDGE, 1000.0f}};
  for (int k = 0; k < 3; ++k) {
    SmartPointer<TriMesh> model = make_torus(LOD_RING, LOD_TUBE, models[k].rings, models[k].sides);
    model->SetName(models[k].name);
    paint(model, models[k].colour);
    lod->AddChild(model);
    lod->SetModelDistances(k, models[k].min, models[k].max);
  }
  root->AddChild(lod);

  // Two white sprays on the middle row either side of the tori, drifting outwards; the
  // drift starts over with the dolly's loop.
  auto* centres = new SmartVector3fDataContainer;
  auto* normals = new SmartVector3fDataContainer;
  auto* colours = new SmartColorRGBDataContainer;
  for (float side : {-1.0f, 1.0f}) {
    for (float y : {0.0f, -0.45f, 0.45f}) {
      centres->GetElements().push_back(Vector3(side * LOD_SPRAY_X, y, 0.0f));
      normals->GetElements().push_back(Vector3::UNIT_Z);
      colours->GetElements().push_back(ColorRGB(1.0f, 1.0f, 1.0f));
    }
  }
  const int sprayed = int(centres->GetElements().size());
  SmartPointer<Particles> spray(new Particles(sprayed, centres, normals, colours,
                                              std::vector<float>(size_t(sprayed), LOD_SPRAY_SIZE), false,
                                              false, false, false, false));
  spray->SetName(LOD_SPRAY_NAME);
  paint(spray, ColorRGB(1.0f, 1.0f, 1.0f));
  auto* drift = new ParticleController;
  drift->SetName("spray drift");
  drift->SetRepeat(Controller::RT_WRAP);
  drift->SetMinTime(0.0f);
  drift->SetMaxTime(4.0f * float(composition_timing::BAR));
  spray->AttachController(drift);
  for (int i = 0; i < std::min(sprayed, drift->motion.GetCount()); ++i) {
    drift->motion.pointLinearSpeeds[size_t(i)] = LOD_SPRAY_SPEED;
    drift->motion.pointLinearAxes[size_t(i)] = Vector3(i < sprayed / 2 ? -1.0f : 1.0f, 0.0f, 0.0f);
  }
  root->AddChild(spray);
  root->AddChild(make_arm(lights));

  // Out in two bars, back in two, looping.
  SmartPointer<CameraNode> camera =
      make_camera(LOD_CAMERA_NAME, {0.0f, 0.0f, LOD_NEAR}, {0.0f, 0.0f, 0.0f});
  camera->AttachController(make_path("dolly", {{0, 0, LOD_NEAR}, {0, 0, LOD_FAR}, {0, 0, LOD_NEAR}},
                                     camera->localRotate, 4.0 * composition_timing::BAR, Controller::RT_WRAP));
  root->AddChild(camera);
  return root;
}

SmartPointer<TriMesh> make_cube(const char* name, float half) {
  auto* positions = new SmartVector3fDataContainer;
  auto* normals = new SmartVector3fDataContainer;
  auto* indices = new SmartIntDataContainer;
  const Vector3 axes[3] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int a = 0; a < 3; ++a)
    for (float sign : {1.0f, -1.0f}) {
      const Vector3 n = sign * axes[a];
      const Vector3 u = axes[(a + 1) % 3], v = n.Cross(u);  // u x v = n
      const int32_t first = int32_t(positions->GetElements().size());
      for (const auto& c : corners) {
        positions->GetElements().push_back(half * (n + c[0] * u + c[1] * v));
        normals->GetElements().push_back(n);
      }
      for (int32_t k : {0, 1, 2, 0, 2, 3}) indices->GetElements().push_back(first + k);
    }
  SmartPointer<TriMesh> cube(new TriMesh(24, positions, normals, nullptr, nullptr, 12, indices));
  cube->SetName(name);
  return cube;
}

KeyframeController* make_path(const char* name, const std::vector<Vector3>& places, const Quaternion& turn,
                              double seconds, Controller::RepeatType repeat) {
  const int keys = int(places.size());
  std::vector<float> times(static_cast<size_t>(keys)), scales(static_cast<size_t>(keys), 1.0f);
  std::vector<Quaternion> turns(size_t(keys), turn);
  for (int k = 0; k < keys; ++k) times[size_t(k)] = float(seconds) * float(k) / float(keys - 1);
  auto* path = new KeyframeController;
  path->SetName(name);
  path->SetSharedQuantity(keys);
  path->SetSharedTimes(times.data());
  path->SetTranslateKeys(places.data());
  path->SetRotateKeys(turns.data());
  path->SetScaleKeys(scales.data());
  path->SetRepeat(repeat);
  path->SetMinTime(0.0f);
  path->SetMaxTime(float(seconds));
  return path;
}

bool save(Node* root, const char* path) {
  Stream stream;
  return root && stream.Insert(root) && stream.SaveFile(path);
}

}  // namespace default_scene
