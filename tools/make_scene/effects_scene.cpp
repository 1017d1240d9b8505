/*
 * Sets out eight animated effect samples in a grid of four columns and two rows, in front of a
 * fixed camera. One function makes each piece: it builds a mesh, appends the engine effects that
 * work on it, puts its material, texture and blending states, and adds motion with key_float
 * tracks or with a keyframe controller from make_turn or make_loop. Pieces are laid out about
 * their own origin, and place moves them to their cell. The order matters in two spots: an effect
 * is named before key_float is called on it, and a mesh before place copies its name.
 */
#include "tools/make_scene/effects_scene.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/animation/RawKeyOstiController.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/effects/EffectBillboard.hpp"
#include "engine/effects/EffectBillboardWithTrail.hpp"
#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/effects/EffectStream.hpp"
#include "engine/effects/EffectTCBCurveField.hpp"
#include "engine/effects/EffectTCBCurveMorph.hpp"
#include "engine/effects/EffectTexDisplacement.hpp"
#include "engine/effects/EffectTexTransformer.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CameraNode.hpp"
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

namespace effects_scene {

using default_scene::make_cube;
using default_scene::make_depth_test;
using default_scene::make_lights;
using default_scene::make_sky;
using default_scene::make_sun;

namespace {

constexpr float PI = 3.14159265358979f;
// The section's length in seconds. make_turn and make_loop round it up to whole periods, and the
// tracks of the wandering line and the scroller end at it.
const float LENGTH = float(composition_timing::EFFECTS_LENGTH);

using Keys = std::vector<std::pair<float, float>>;

// A mesh of the given positions (normals and texture coordinates when given) and triangles.
SmartPointer<TriMesh> make_mesh(const char* name, const std::vector<Vector3>& positions,
                                const std::vector<Vector3>& normals,
                                const std::vector<Vector2f>& uv,
                                const std::vector<int32_t>& indices) {
  // An empty normals or uv list leaves its pointer null; a filled one must be as long as
  // positions, because it is read by the same index. Indices come in threes. An empty index list
  // gives a mesh of zero triangles, as the stream, comet, blobs and curves use: their points only
  // carry the effect.
  const int n = int(positions.size());
  auto* p = new SmartVector3fDataContainer(n);
  for (int i = 0; i < n; ++i) p->GetElements()[i] = positions[size_t(i)];
  SmartVector3fDataContainer* nn = nullptr;
  if (!normals.empty()) {
    nn = new SmartVector3fDataContainer(n);
    for (int i = 0; i < n; ++i) nn->GetElements()[i] = normals[size_t(i)];
  }
  SmartVector2fDataContainer* t = nullptr;
  if (!uv.empty()) {
    t = new SmartVector2fDataContainer(n);
    for (int i = 0; i < n; ++i) t->GetElements()[i] = uv[size_t(i)];
  }
  auto* ix = new SmartIntDataContainer(int(indices.size()));
  for (size_t i = 0; i < indices.size(); ++i) ix->GetElements()[i] = indices[i];
  SmartPointer<TriMesh> mesh(new TriMesh(n, p, nn, nullptr, t, int(indices.size() / 3), ix));
  mesh->SetName(name);
  return mesh;
}

// A square of side `size` in the z = 0 plane, facing +z, its picture once across.
SmartPointer<TriMesh> make_square(const char* name, float size) {
  // Both triangles wind counter-clockwise seen from +z, in agreement with the normals.
  const float h = size / 2.0f;
  return make_mesh(name, {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}},
                   {Vector3::UNIT_Z, Vector3::UNIT_Z, Vector3::UNIT_Z, Vector3::UNIT_Z},
                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3});
}

// A sphere of `radius` with `rings` steps from pole to pole and `sides` around, the seam and
// the poles repeated.
SmartPointer<TriMesh> make_sphere(const char* name, float radius, int rings, int sides) {
  // Each ring has sides + 1 vertices, so that the seam can hold u = 0 and u = 1 at the same place.
  // With 8 rings and 12 sides that makes 9 * 13 = 117 vertices and 192 triangles.
  std::vector<Vector3> positions, normals;
  std::vector<Vector2f> uv;
  std::vector<int32_t> indices;
  for (int i = 0; i <= rings; ++i) {
    const float polar = PI * float(i) / float(rings);
    for (int j = 0; j <= sides; ++j) {
      const float around = 2.0f * PI * float(j) / float(sides);
      const Vector3 n(std::sin(polar) * std::cos(around), std::cos(polar),
                      std::sin(polar) * std::sin(around));
      positions.push_back(radius * n);
      normals.push_back(n);
      uv.push_back({float(j) / float(sides), float(i) / float(rings)});
    }
  }
  const int32_t row = sides + 1;
  for (int32_t i = 0; i < rings; ++i)
    for (int32_t j = 0; j < sides; ++j) {
      // a lies on the upper ring and b straight below it. Since z grows with sin(around), the next
      // column appears to the left from outside, which makes a, a + 1, b counter-clockwise. At the
      // poles one of the two triangles shrinks to no area, because two of its corners fall on the
      // same point.
      const int32_t a = i * row + j, b = a + row;
      for (int32_t k : {a, a + 1, b, b, a + 1, b + 1}) indices.push_back(k);
    }
  return make_mesh(name, positions, normals, uv, indices);
}

MaterialState* make_material(ColorRGB emissive, ColorRGB diffuse) {
  auto* material = new MaterialState;
  material->emissive = emissive;
  // Ambient follows the diffuse colour at 0.3, so the scene's sky of 0.35 adds about a tenth of it
  // (0.105).
  material->ambient = 0.3f * diffuse;
  material->diffuse = diffuse;
  material->specular = ColorRGB(0, 0, 0);
  return material;
}

// Unlit: the emitted colour alone.
MaterialState* make_glow_material(ColorRGB colour) {
  auto* material = make_material(colour, ColorRGB(0, 0, 0));
  material->ambient = ColorRGB(0, 0, 0);
  return material;
}

TextureState* make_texture(const char* name, const char* image_file, int32_t apply) {
  auto* texture = new Texture;
  texture->SetName(name);
  texture->SetImage(new Image(image_file));
  texture->apply = apply;
  // Wrapping matters to the scroller, whose track moves the texture coordinates far past 1; the
  // picture then repeats.
  texture->uvMode = Texture::WM_WRAP_S_WRAP_T;
  texture->filter = Texture::FM_LINEAR;
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  return textures;
}

// The destination factor picks the kind of blending. BF_ONE adds the piece's light to what is
// there, so the order of overlapping parts doesn't change the sum; BF_ONE_MINUS_SRC_ALPHA mixes
// the two, and there the order shows.
BlendingState* make_blending(int32_t destination) {
  auto* blending = new BlendingState;
  blending->enabled = true;
  blending->source = BlendingState::BF_SRC_ALPHA;
  blending->destination = destination;
  return blending;
}

// Depth tested, but not written: blended pieces do not hide each other.
ZBufferState* make_depth_read_only() {
  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->writable = false;
  depth->compareFunction = AlphaState::CF_LEQUAL;
  return depth;
}

// Linear keys of one float field of `target` (by its parameter ID), times in seconds of the
// scene's clock. The keys are published in a group named after the target, so the target
// needs a name.
void key_float(Object* target, int32_t param, const Keys& keys) {
  // The first number of a pair is a plain key time: the flare stream passes 0 to 1 along a flare's
  // life instead of seconds. Values between keys follow a straight line, so keys (0, 0.4) and
  // (0.5, 1.3) give 0.85 at 0.25.
  auto* controller = new FloatOstiController;
  controller->SetFlag(1);
  controller->SetExposed(true);
  controller->SetType(OstiController::KEY_LINEAR);
  controller->SetParamID(param);
  RawKeyList* list = controller->CreateKeys();
  for (const auto& [seconds, value] : keys) list->Add(seconds, &value);
  // Called after the last Add, so that the range is taken from the full list.
  controller->UpdateTimeRange();
  target->AttachController(controller);
}

// Whole turns about `axis`, one every `period` seconds, for the scene's length.
KeyframeController* make_turn(const Vector3& axis, float period) {
  // Rounded up to whole turns, so the last key does not come before the section's end. With a
  // period of 8 the keys are 2 seconds apart.
  const int turns = int(std::ceil(LENGTH / period));
  const int quarters = 4 * turns;
  std::vector<float> times, scales;
  std::vector<Vector3> places;
  std::vector<Quaternion> angles;
  for (int k = 0; k <= quarters; ++k) {
    times.push_back(period * float(k) / 4.0f);
    Quaternion q;
    // Quarter steps keep the direction clear: keys a whole turn apart would hold the same
    // orientation, and nothing would move between them. The angle keeps growing past a full turn
    // instead of restarting at 0, so neighbouring quaternions stay close and do not flip sign.
    q.FromAngleAxis(0.5f * PI * float(k), axis);
    angles.push_back(q);
    places.push_back(Vector3(0, 0, 0));
    scales.push_back(1.0f);
  }
  auto* turn = new KeyframeController;
  turn->SetName("turn");
  // The count comes first, since the setters below receive bare pointers. One list of times serves
  // the places, angles and scales, so all four arrays must hold quarters + 1 entries.
  turn->SetSharedQuantity(quarters + 1);
  turn->SetSharedTimes(times.data());
  turn->SetTranslateKeys(places.data());
  turn->SetRotateKeys(angles.data());
  turn->SetScaleKeys(scales.data());
  turn->SetMinTime(0.0f);
  turn->SetMaxTime(times.back());
  return turn;
}

// A loop of `radius` in the x-y plane, once every `period` seconds.
KeyframeController* make_loop(float radius, float period) {
  // Sixteen keys a round; with a period of 5 they are 0.3125 seconds apart.
  const int steps = 16 * int(std::ceil(LENGTH / period));
  std::vector<float> times, scales;
  std::vector<Vector3> places;
  std::vector<Quaternion> angles;
  for (int k = 0; k <= steps; ++k) {
    const float t = period * float(k) / 16.0f;
    const float a = 2.0f * PI * t / period;
    times.push_back(t);
    // An ellipse rather than a circle: the height is 0.7 of the width, so a radius of 1.1 reaches
    // 0.77 up and down.
    places.push_back(Vector3(radius * std::cos(a), 0.7f * radius * std::sin(a), 0.0f));
    angles.push_back(Quaternion(1, 0, 0, 0));
    scales.push_back(1.0f);
  }
  auto* loop = new KeyframeController;
  loop->SetName("loop");
  loop->SetSharedQuantity(steps + 1);
  loop->SetSharedTimes(times.data());
  loop->SetTranslateKeys(places.data());
  loop->SetRotateKeys(angles.data());
  loop->SetScaleKeys(scales.data());
  loop->SetMinTime(0.0f);
  loop->SetMaxTime(times.back());
  return loop;
}

// A node at grid cell (column, top or bottom row) holding `piece`.
void place(Node* root, int column, bool top, Spatial* piece) {
  // The offset sits on a node of its own because pieces have transforms that would clash with it:
  // make_turn and make_loop key places about zero, and the flare stream shifts itself by -1.6. The
  // caller must keep the piece alive until AddChild has taken it; in build the temporary
  // SmartPointer lasts for the whole call.
  SmartPointer<Node> cell(new Node);
  cell->SetName(piece->GetName());
  cell->localTranslate = Vector3(COLUMN[column], top ? ROW : -ROW, 0.0f);
  cell->AddChild(piece);
  root->AddChild(cell);
}

SmartPointer<TriMesh> make_sprite_cloud() {
  SmartPointer<TriMesh> cube = make_cube("sprite cloud", 1.0f);
  auto* sprites = new EffectBillboard;
  sprites->sizeX = sprites->sizeY = 0.9f;
  cube->AppendEffectState(sprites);
  cube->PutRenderState(make_glow_material({1.0f, 0.55f, 0.15f}));
  cube->PutRenderState(make_texture("sprite glow", GLOW_FILE, Texture::AM_MODULATE));
  // Additive, so overlapping sprites grow brighter and need no sorting.
  cube->PutRenderState(make_blending(BlendingState::BF_ONE));
  cube->PutRenderState(make_depth_read_only());
  Quaternion tilt;
  tilt.FromAngleAxis(0.5f, Vector3(1, 0, 1));
  cube->localRotate = tilt;
  Vector3 axis(0.3f, 1.0f, 0.2f);
  axis.Normalize();
  cube->AttachController(make_turn(axis, 8.0f));
  return cube;
}

// Flares flow along the mesh's z axis, turned here to run to the right.
SmartPointer<TriMesh> make_flare_stream() {
  // The four points span z from 0 to 3.2, the same as the stream's length below, so the two should
  // be changed together.
  SmartPointer<TriMesh> mesh =
      make_mesh("flare stream", {{0, 0, 0}, {0, 0, 3.2f}, {0, 0.5f, 1.6f}, {0, -0.5f, 1.6f}}, {}, {}, {});
  auto* stream = new EffectStream;
  stream->SetName("flare stream");
  stream->flares = 60;
  stream->speed = 0.8f;
  stream->sizeX = stream->sizeY = 0.35f;
  stream->length = 3.2f;
  stream->radius = 0.45f;
  stream->threads = 4;
  stream->spread = 1.0f;
  stream->color = ColorRGB(0.3f, 0.95f, 1.0f);
  // Each flare's life from the start of the stream (key time 0) to its end (1): it grows,
  // then shrinks and fades.
  key_float(stream, EffectStream::PARAM_FLARE_WIDTH, {{0.0f, 0.4f}, {0.5f, 1.3f}, {1.0f, 0.5f}});
  // At three quarters of its life a flare has an alpha of 0.5 and a width of 0.9.
  key_float(stream, EffectStream::PARAM_ALPHA, {{0.0f, 1.0f}, {0.5f, 0.9f}, {1.0f, 0.1f}});
  mesh->AppendEffectState(stream);
  mesh->PutRenderState(make_material({0.0f, 0.0f, 0.0f}, {0.3f, 0.95f, 1.0f}));
  mesh->PutRenderState(make_texture("flare glow", GLOW_FILE, Texture::AM_MODULATE));
  mesh->PutRenderState(make_blending(BlendingState::BF_ONE));
  mesh->PutRenderState(make_depth_read_only());
  Quaternion right;
  right.FromAngleAxis(0.5f * PI, Vector3::UNIT_Y);
  mesh->localRotate = right;
  // The turn takes +z to +x, so the stream runs from 0 to 3.2 in x; moving it back by half of that
  // centres it in the cell.
  mesh->localTranslate = Vector3(-1.6f, 0.0f, 0.0f);
  return mesh;
}

SmartPointer<TriMesh> make_box_relief() {
  SmartPointer<TriMesh> square = make_square("box relief", 2.8f);
  auto* relief = new EffectTexDisplacement;
  relief->SetName("box relief");
  relief->sizeX = relief->sizeY = 2.8f;
  // 14 columns across 2.8 units are 0.2 wide each. The relief's size equals the square's, so both
  // cover the same area.
  relief->columns = relief->rows = 14;
  relief->heightScale = 0.3f;
  const float bar = float(composition_timing::BAR);
  // The track starts at 0.15, not at the 0.3 set above. The relief is highest at bars 2 and 6 and
  // lowest at 0, 4 and 8.
  key_float(relief, EffectTexDisplacement::PARAM_HEIGHT_SCALE,
            {{0.0f, 0.15f}, {2 * bar, 0.9f}, {4 * bar, 0.15f}, {6 * bar, 0.9f}, {8 * bar, 0.15f}});
  square->AppendEffectState(relief);
  square->PutRenderState(make_material({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
  square->PutRenderState(make_texture("relief picture", RELIEF_FILE, Texture::AM_MODULATE));
  // Tipped back, so that the boxes' sides show.
  Quaternion tip;
  // -0.75 radians is about 43 degrees; the negative sign moves the top edge away from the camera.
  tip.FromAngleAxis(-0.75f, Vector3::UNIT_X);
  square->localRotate = tip;
  return square;
}

// The comet's head sits at the mesh's origin, swung about it, and the mesh goes round a loop.
SmartPointer<TriMesh> make_comet() {
  SmartPointer<TriMesh> mesh = make_mesh("comet", {{0, 0, 0}}, {}, {}, {});
  auto* comet = new EffectBillboardWithTrail;
  comet->source = 0;
  comet->sizeX = comet->sizeY = 0.8f;
  comet->trailColor = ColorRGB(1.0f, 0.85f, 0.2f);
  comet->lineWidth = 3.0f;
  comet->trailSteps = 24;
  comet->trailLength = 1.2f;
  comet->offsetKind = 1;
  comet->offsetRate = 1.5f;
  comet->offsetRadius = 0.25f;
  mesh->AppendEffectState(comet);
  mesh->PutRenderState(make_glow_material({1.0f, 0.9f, 0.3f}));
  mesh->PutRenderState(make_texture("comet glow", GLOW_FILE, Texture::AM_MODULATE));
  // Mixed, not added as for the sprites and the stream, so the comet can cover what lies behind
  // it.
  mesh->PutRenderState(make_blending(BlendingState::BF_ONE_MINUS_SRC_ALPHA));
  mesh->PutRenderState(make_depth_read_only());
  mesh->AttachController(make_loop(1.1f, 5.0f));
  return mesh;
}

// Five balls: apart at the start and the end, merged in the middle.
SmartPointer<TriMesh> make_blobs() {
  // The two points are opposite corners of the cube from -1.5 to 1.5, the same extent as the
  // blobs' size of 2 * h.
  const float h = 1.5f;
  SmartPointer<TriMesh> mesh = make_mesh("blobs", {{-h, -h, -h}, {h, h, h}}, {}, {}, {});
  auto* blobs = new EffectMetaballs;
  blobs->SetName("blobs");
  for (int a = 0; a < 3; ++a) {
    blobs->size[a] = 2 * h;
    blobs->capacity[a] = blobs->resolution[a] = 32;
  }
  blobs->threshold = 1.0f;
  const float spread[5][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {0.6f, 0.7f}};
  for (int k = 0; k < 5; ++k) {
    EffectMetaballs::Ball& ball = blobs->balls[k];
    ball.enabled = 1;
    ball.radius = 0.3f;
    // Ball k's parameter IDs start at 7 * k, and its centre's x and y are the fifth and sixth of
    // them: for ball 2 they are PARAM_BALLS + 18 and + 19. The z of the centre gets no track.
    const int32_t centre = EffectMetaballs::PARAM_BALLS + 7 * k + 4;
    for (int a = 0; a < 2; ++a) {
      const float apart = 0.95f * spread[k][a], together = 0.2f * spread[k][a];
      // Ball 0 goes from x = -0.95 to -0.19 and back. The field is set to the first key's value,
      // so it agrees with the track at time 0.
      ball.centre[a] = apart;
      key_float(blobs, centre + a,
                {{0.0f, apart}, {MERGE_SECONDS, together}, {2 * MERGE_SECONDS, apart}});
    }
  }
  mesh->AppendEffectState(blobs);
  mesh->PutRenderState(make_material({0.0f, 0.0f, 0.0f}, {0.2f, 0.95f, 0.3f}));
  mesh->PutRenderState(new TextureState);
  return mesh;
}

SmartPointer<TriMesh> make_urchin() {
  SmartPointer<TriMesh> sphere = make_sphere("urchin", 0.75f, 8, 12);
  sphere->AppendEffectState(new EffectModel);
  auto* spikes = new EffectSpikes;
  spikes->a.sizeX = spikes->b.sizeX = spikes->c.sizeX = 0.22f;
  spikes->a.sizeY = spikes->b.sizeY = spikes->c.sizeY = 0.55f;
  sphere->AppendEffectState(spikes);
  sphere->PutRenderState(make_material({0.1f, 0.0f, 0.15f}, {0.7f, 0.3f, 1.0f}));
  sphere->PutRenderState(make_texture("spike skin", GLOW_FILE, Texture::AM_MODULATE));
  auto* culling = new CullState;
  // Without culling, faces turned away from the camera are drawn too, so the spikes show from both
  // sides as the sphere turns.
  culling->enabled = false;
  sphere->PutRenderState(culling);
  sphere->AttachController(make_turn(Vector3::UNIT_Y, 6.0f));
  return sphere;
}

// A cone of curves growing from nothing over the first half, and one line wandering through
// the morph's curves.
SmartPointer<TriMesh> make_curves() {
  // The points lie at plus and minus half of 2.6, the size both curve sets use below.
  SmartPointer<TriMesh> mesh = make_mesh("curves", {{0, -1.3f, 0}, {0, 1.3f, 0}}, {}, {}, {});
  auto* field = new EffectTCBCurveField;
  field->SetName("growing curves");
  // A reference, so the settings below go straight into the effect; settings made on a copy would
  // be lost.
  TCBCurveSet& cone = field->GetCurves();
  cone.layout = TCBCurveSet::CONE;
  cone.curves = 14;
  cone.segments = 6;
  cone.size[0] = cone.size[1] = cone.size[2] = 2.6f;
  cone.seed = 7;
  cone.samples = 60;
  cone.lineWidth = 2.0f;
  // Equal to the first key of the track below, which reaches 1 at MERGE_SECONDS and has no later
  // key.
  cone.end = 0.0f;
  key_float(field, 10252, {{0.0f, 0.0f}, {MERGE_SECONDS, 1.0f}});
  mesh->AppendEffectState(field);
  auto* morph = new EffectTCBCurveMorph;
  morph->SetName("wandering line");
  TCBCurveSet& line = morph->GetCurves();
  line.layout = TCBCurveSet::BOX;
  line.curves = 6;
  line.segments = 5;
  line.size[0] = line.size[1] = line.size[2] = 2.6f;
  line.seed = 11;
  line.lineWidth = 3.0f;
  // An even rise over the section: halfway through, the value is 5.
  key_float(morph, EffectTCBCurveMorph::PARAM_MORPH, {{0.0f, 0.0f}, {LENGTH, 10.0f}});
  mesh->AppendEffectState(morph);
  mesh->PutRenderState(make_glow_material({1.0f, 1.0f, 1.0f}));
  mesh->PutRenderState(new TextureState);
  mesh->PutRenderState(make_blending(BlendingState::BF_ONE_MINUS_SRC_ALPHA));
  mesh->PutRenderState(make_depth_read_only());
  return mesh;
}

// The texture transformer draws the square itself, with a moving texture matrix.
SmartPointer<TriMesh> make_scroller() {
  SmartPointer<TriMesh> square = make_square("scroller", 2.8f);
  auto* scroll = new EffectTexTransformer;
  scroll->SetName("stripes scroll");
  // Both tracks run through the whole section without returning, and reach 2.5 and 45 halfway.
  key_float(scroll, EffectTexTransformer::PARAM_TRANSLATE_X, {{0.0f, 0.0f}, {LENGTH, 5.0f}});
  key_float(scroll, EffectTexTransformer::PARAM_ROTATE_Z, {{0.0f, 0.0f}, {LENGTH, 90.0f}});
  square->AppendEffectState(scroll);
  square->PutRenderState(make_glow_material({1.0f, 1.0f, 1.0f}));
  square->PutRenderState(make_texture("stripes picture", STRIPES_FILE, Texture::AM_MODULATE));
  return square;
}

}  // namespace

SmartPointer<Node> build() {
  SmartPointer<Node> root(new Node);
  root->SetName("effects scene");

  // The default for the pieces. The sprites, stream, comet and curves put their own read-only
  // depth state on their mesh instead.
  root->PutRenderState(make_depth_test());

  // The sun's direction has a large -z part, so its light comes from the camera's side and falls
  // on the faces turned to the viewer.
  root->PutRenderState(make_lights({
      make_sun("sun", Vector3(-0.4f, -0.6f, -1.0f), ColorRGB(1.0f, 1.0f, 1.0f)),
      make_sky("sky", ColorRGB(0.35f, 0.35f, 0.35f))}));

  place(root, 0, true, make_sprite_cloud());
  place(root, 1, true, make_flare_stream());
  place(root, 2, true, make_box_relief());
  place(root, 3, true, make_comet());
  place(root, 0, false, make_blobs());
  place(root, 1, false, make_urchin());
  place(root, 2, false, make_curves());
  place(root, 3, false, make_scroller());

  // The camera node's -z axis looks at the grid, its y axis up.
  auto* camera = new Camera;
  camera->SetName("effects camera");
  camera->SetFieldOfView(50.0f);
  camera->SetFrustum(50.0f, 4.0f / 3.0f, 0.5f, 100.0f);
  SmartPointer<CameraNode> eye(new CameraNode(camera));
  eye->SetName("effects camera");
  // No rotation: a camera that looks along -z faces the grid at z = 0 from its place on the z
  // axis.
  eye->localRotate = Quaternion(1, 0, 0, 0);
  eye->localTranslate = Vector3(0.0f, 0.0f, CAMERA_DISTANCE);
  root->AddChild(eye);
  return root;
}

}  // namespace effects_scene
