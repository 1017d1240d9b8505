/*
 * Builds two scene graphs and one picture: a ball shown at five degrees of reduction as a camera
 * moves away and returns, and a fractal terrain with a camera flying over it. The ball is
 * generated as plain arrays, reduced once, and then handed to five meshes that differ in their
 * target record. The terrain comes from a constant seed, so build_terrain and terrain_rgb can each
 * compute the heights and still agree without passing them to one another. Both build functions
 * return a root holding the lights, the drawn objects and one animated camera.
 */
#include "tools/make_scene/detail_scene.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/Quaternion.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "engine/surfaces/ClodMesh.hpp"
#include "engine/surfaces/ClodMeshBuilder.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "tools/make_scene/partition_scene.hpp"
#include "tools/make_scene/default_scene.hpp"

namespace detail_scene {

using default_scene::make_depth_test;
using default_scene::make_lights;
using default_scene::make_path;
using default_scene::make_sky;
using default_scene::make_sun;

namespace {

constexpr float PI = 3.14159265358979f;
// The way the sunlight travels, not normalised. make_sun normalises it for the light and
// terrain_rgb negates it for the painted shading, so a change here keeps the two in agreement.
const Vector3 SUN(-0.4f, -1.0f, -0.5f);

void add_lights(Node& root) {
  root.PutRenderState(make_depth_test());
  root.PutRenderState(make_lights({
      make_sun("sun", SUN, ColorRGB(0.9f, 0.9f, 0.85f)),
      make_sky("sky", ColorRGB(0.35f, 0.35f, 0.4f))}));
}

MaterialState* make_material(ColorRGB colour) {
  auto* material = new MaterialState;
  material->ambient = colour;
  material->diffuse = colour;
  material->specular = ColorRGB(0.0f, 0.0f, 0.0f);
  material->shininess = 0.0f;
  return material;
}

// A closed ball: two poles and RINGS - 1 rings of SEGMENTS vertices, 2 SEGMENTS (RINGS - 1)
// triangles, counter-clockwise seen from outside, its radius rippled.
constexpr int SEGMENTS = 100, RINGS = BALL_TRIANGLES / (2 * SEGMENTS) + 1;

// The two ripples keep the radius between 0.91 and 1.09. The factors 5 and 3 on `around` are whole
// numbers, so the surface closes without a step after a full turn. At a pole the radius would
// still vary with `around`, which is why each pole is one vertex made with a single angle.
Vector3 ball_point(float polar, float around) {
  const float r = 1.0f + 0.06f * std::sin(7.0f * polar) * std::sin(5.0f * around) +
                  0.03f * std::cos(13.0f * polar + 3.0f * around);
  return r * Vector3(std::sin(polar) * std::cos(around), std::cos(polar),
                     -std::sin(polar) * std::sin(around));
}

// Vertex order is north pole, rings from north to south, south pole. RINGS works out at 101, which
// gives 100 rings, 10002 vertices and south at index 10001.
void make_ball(std::vector<Vector3>& positions, std::vector<Vector3>& normals,
               std::vector<int>& indices) {
  positions.push_back(ball_point(0.0f, 0.0f));
  for (int i = 1; i < RINGS; ++i)
    for (int j = 0; j < SEGMENTS; ++j)
      positions.push_back(ball_point(PI * float(i) / float(RINGS), 2.0f * PI * float(j) / float(SEGMENTS)));
  positions.push_back(ball_point(PI, 0.0f));
  const int south = int(positions.size()) - 1;
  // Rings count from 1, because index 0 is the north pole. The modulo joins the last column to the
  // first: at(1, 100) is at(1, 0), index 1.
  auto at = [](int ring, int j) { return 1 + (ring - 1) * SEGMENTS + (j % SEGMENTS); };
  auto triangle = [&](int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); };
  for (int j = 0; j < SEGMENTS; ++j) {
    triangle(0, at(1, j), at(1, j + 1));
    for (int i = 1; i + 1 < RINGS; ++i) {
      triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
    // The ring's two vertices are swapped compared with the north cap, since this cap is seen from
    // below and must still wind counter-clockwise.
    triangle(south, at(RINGS - 1, j + 1), at(RINGS - 1, j));
  }
  // Vertex normals: the sums of the faces' area-weighted normals.
  normals.assign(positions.size(), Vector3(0.0f, 0.0f, 0.0f));
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const Vector3 &a = positions[size_t(indices[t])], &b = positions[size_t(indices[t + 1])],
                  &c = positions[size_t(indices[t + 2])];
    // Left unnormalised: its length is twice the triangle's area, which supplies the weighting.
    const Vector3 n = (b - a).Cross(c - a);
    for (size_t k = 0; k < 3; ++k) normals[size_t(indices[t + k])] += n;
  }
  for (Vector3& n : normals) n.Normalize();
}

// A small fixed generator: the terrain is the same in every build.
struct Random {
  uint32_t state = 0x2831u;
  float next() {  // in [-1, 1)
    // The generator relies on unsigned arithmetic wrapping modulo 2^32. The top 24 bits fit a
    // float exactly: 0 gives -1 and 2^23 gives 0.
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 23) - 1.0f;
  }
};

// Midpoint displacement on the size x size grid, scaled to [0, 1].
std::vector<float> fractal(int size) {
  // The halving needs size - 1 to be a power of two. For 129 the steps are 128, 64 and so on down
  // to 2, and the corners stay 0 until the final scaling.
  std::vector<float> h(size_t(size) * size_t(size), 0.0f);
  auto at = [&](int c, int r) -> float& { return h[size_t(r) * size_t(size) + size_t(c)]; };
  Random random;
  float amplitude = 1.0f;
  for (int step = size - 1; step > 1; step /= 2, amplitude *= 0.55f) {
    const int half = step / 2;
    // First the centre of each square, from its four corners; the next loop reads these centres,
    // so the order matters.
    for (int r = 0; r + step < size; r += step)
      for (int c = 0; c + step < size; c += step)
        at(c + half, r + half) = 0.25f * (at(c, r) + at(c + step, r) + at(c, r + step) + at(c + step, r + step)) +
                                 amplitude * random.next();
    // Then the midpoints of the squares' sides. Rows alternate their first column: with step 128,
    // row 0 fills column 64, row 64 fills columns 0 and 128, and row 128 fills column 64.
    for (int r = 0; r < size; r += half)
      for (int c = (r / half) % 2 ? 0 : half; c < size; c += step) {
        float sum = 0.0f;
        int n = 0;
        const int neighbours[4][2] = {{c - half, r}, {c + half, r}, {c, r - half}, {c, r + half}};
        for (const auto& p : neighbours)
          if (p[0] >= 0 && p[0] < size && p[1] >= 0 && p[1] < size) sum += at(p[0], p[1]), ++n;
        at(c, r) = sum / float(n) + amplitude * random.next();
      }
  }
  const auto [low, high] = std::minmax_element(h.begin(), h.end());
  const float lo = *low, span = std::max(*high - *low, 1e-6f);
  for (float& v : h) v = (v - lo) / span;
  return h;
}

float terrain_half() { return 0.5f * TERRAIN_SPACING * float(TERRAIN_SIZE - 1); }

}  // namespace

std::vector<uint16_t> terrain_heights() {
  const std::vector<float> h = fractal(TERRAIN_SIZE);
  std::vector<uint16_t> heights(h.size());
  for (size_t i = 0; i < h.size(); ++i) heights[i] = uint16_t(std::lround(h[i] * 65535.0f));
  return heights;
}

std::vector<uint8_t> terrain_rgb() {
  const std::vector<uint16_t> heights = terrain_heights();
  auto height = [&](int c, int r) {
    c = std::clamp(c, 0, TERRAIN_SIZE - 1);
    r = std::clamp(r, 0, TERRAIN_SIZE - 1);
    return TERRAIN_TOP * float(heights[size_t(r) * TERRAIN_SIZE + size_t(c)]) / 65535.0f;
  };
  Vector3 light = -SUN;
  light.Normalize();
  std::vector<uint8_t> rgb;
  const int n = TERRAIN_PICTURE_SIZE;
  rgb.reserve(size_t(3 * n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Texture rows run bottom up: the picture's bottom row lies along the grid's row 0.
      const int c = (x * (TERRAIN_SIZE - 1) + n / 2) / n;
      // With a 128-pixel picture and 129 samples the rounding gives c = x and r = 127 - y. Row and
      // column 128 enter only as neighbours in the slopes.
      const int r = ((n - 1 - y) * (TERRAIN_SIZE - 1) + n / 2) / n;
      const float e = height(c, r) / TERRAIN_TOP;
      // The slope's normal in the scene's frame: model y runs along world -z.
      const float dx = (height(c + 1, r) - height(c - 1, r)) / (2.0f * TERRAIN_SPACING);
      const float dy = (height(c, r + 1) - height(c, r - 1)) / (2.0f * TERRAIN_SPACING);
      // In the model frame the normal is (-dx, -dy, 1); turned as the terrain frame turns the
      // page, it becomes (-dx, 1, dy).
      Vector3 normal(-dx, 1.0f, dy);
      normal.Normalize();
      const float shade = 0.45f + 0.55f * std::max(0.0f, normal.Dot(light));
      float red, green, blue;
      if (e < 0.35f)
        red = 0.2f, green = 0.55f + 0.4f * e, blue = 0.15f;
      else if (e < 0.75f)
        red = 0.55f, green = 0.4f, blue = 0.2f;
      else
        red = 0.95f, green = 0.95f, blue = 0.95f;
      auto byte = [&](float v) { return uint8_t(std::lround(std::clamp(v * shade, 0.0f, 1.0f) * 255.0f)); };
      rgb.insert(rgb.end(), {byte(red), byte(green), byte(blue)});
    }
  return rgb;
}

SmartPointer<Node> build_clod() {
  SmartPointer<Node> root(new Node);
  root->SetName("clod scene");
  add_lights(*root);
  root->PutRenderState(new TextureState);

  // The ball reduced once; the builder puts the arrays in collapse order.
  std::vector<Vector3> positions, normals;
  std::vector<int> indices;
  make_ball(positions, normals, indices);
  std::vector<CollapseRecord> records;
  // The builder works in its constructor, through pointers into these arrays, so they must keep
  // their size until it is done, and the copies for the meshes are made after it.
  const int vertex_count = int(positions.size()), triangle_count = int(indices.size() / 3);
  { ClodMeshBuilder builder(vertex_count, triangle_count, positions.data(), normals.data(), nullptr,
                            nullptr, indices.data(), records); }
  auto* shared_positions = new SmartVector3fDataContainer;
  shared_positions->GetElements() = positions;
  auto* shared_normals = new SmartVector3fDataContainer;
  shared_normals->GetElements() = normals;

  // Five levels, each drawn over a band of camera distances.
  constexpr int LEVELS = 5;
  // Neighbouring bands share a limit, leaving no gap. The dolly's range of 3.2 to 30 passes
  // through all five.
  const float bands[LEVELS + 1] = {0.0f, 5.0f, 9.0f, 14.0f, 21.0f, 1000.0f};
  SmartPointer<DlodNode> levels(new DlodNode(LEVELS));
  levels->SetName("clod levels");
  levels->PutRenderState(make_material({1.0f, 0.55f, 0.1f}));
  for (int level = 0; level < LEVELS; ++level) {
    auto* own_indices = new SmartIntDataContainer;
    own_indices->GetElements() = indices;
    SmartPointer<ClodMesh> mesh(new ClodMesh(vertex_count, shared_positions, shared_normals, nullptr,
                                             nullptr, triangle_count, own_indices, records));
    const char* names[LEVELS] = {"clod level 0", "clod level 1", "clod level 2", "clod level 3",
                                 "clod level 4"};
    mesh->SetName(names[level]);
    // The first record that keeps no more than the level's share of the triangles.
    const int wanted = triangle_count * LEVEL_PERCENT[level] / 100;
    // For 12 percent, wanted is 2400 triangles. The search relies on the quantities falling along
    // the records; it ends on the last record if none is small enough, and at 0 if there are none.
    int target = 0;
    while (target + 1 < int(records.size()) && records[size_t(target)].triangleQuantity > wanted) ++target;
    mesh->SetTargetRecord(target);
    mesh->AppendEffectState(new EffectModel);
    levels->AddChild(mesh);
    // The index must match the order of the AddChild calls, since bands are assigned by child
    // number.
    levels->SetModelDistances(level, bands[level], bands[level + 1]);
  }
  root->AddChild(levels);

  // Out along a line from the front, slightly above, and back again.
  Vector3 out(0.0f, 0.35f, 1.0f);
  out.Normalize();
  SmartPointer<CameraNode> camera =
      partition_scene::make_camera("clod camera", DOLLY_NEAR * out, Vector3(0.0f, 0.0f, 0.0f));
  std::vector<Vector3> places;
  for (float d : {DOLLY_NEAR, 0.5f * (DOLLY_NEAR + DOLLY_FAR), DOLLY_FAR, 0.5f * (DOLLY_NEAR + DOLLY_FAR), DOLLY_NEAR})
    places.push_back(d * out);
  // The keys lie at distances 3.2, 16.6, 30, 16.6 and 3.2, all on the camera's line of sight, so
  // the one rotation make_camera found keeps the ball centred throughout.
  camera->AttachController(make_path("dolly", places, camera->localRotate, SCENE_SECONDS, Controller::RT_CLAMP));
  root->AddChild(camera);
  return root;
}

SmartPointer<Node> build_terrain(const char* terrain_file) {
  SmartPointer<Node> root(new Node);
  root->SetName("terrain scene");
  add_lights(*root);

  const float half = terrain_half();
  SmartPointer<TerrainPage> page(new TerrainPage(TERRAIN_SIZE, terrain_heights(), -half, -half, 0.0f,
                                                 TERRAIN_TOP, TERRAIN_SPACING));
  page->SetName("terrain page");
  page->PutRenderState(make_material({1.0f, 1.0f, 1.0f}));
  auto* texture = new Texture;
  texture->SetName("terrain picture");
  texture->SetImage(new Image(terrain_file));
  texture->apply = Texture::AM_MODULATE;
  texture->filter = Texture::FM_LINEAR;
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  page->PutRenderState(textures);
  page->AppendEffectState(new EffectModel);

  SmartPointer<Node> frame(new Node);
  frame->SetName("terrain frame");
  frame->localRotate.FromAngleAxis(-0.5f * PI, Vector3::UNIT_X);
  frame->AddChild(page);
  root->AddChild(frame);

  // A low flight across the page along world -z, a little sideways, each key well above the
  // highest ground near it; the camera looks ahead and down.
  const Vector3 ahead(0.15f, -0.35f, -1.0f);
  // With the eye at the origin, `ahead` acts as a pure direction. Just the rotation is kept from
  // this call; the place is set from the first key below.
  SmartPointer<CameraNode> camera =
      partition_scene::make_camera("flight camera", Vector3(0.0f, 0.0f, 0.0f), ahead);
  std::vector<Vector3> places;
  constexpr int KEYS = 7;
  for (int k = 0; k < KEYS; ++k) {
    const float s = float(k) / float(KEYS - 1);
    const float x = -0.35f * half + 0.5f * half * s, z = 0.8f * half - 1.5f * half * s;
    float ground = 0.0f;
    for (float dx = -3.0f; dx <= 3.0f; dx += 0.5f)
      for (float dz = -3.0f; dz <= 3.0f; dz += 0.5f) {
        // GetHeight works in the page's own frame, where y is the world's -z. The samples cover 6
        // by 6 units around the key and stay on the page, which ends at 32, as |z| reaches at most
        // 28.6; a value of 1e30 or more would be skipped.
        const float h = page->GetHeight(x + dx, -(z + dz));
        if (h < 1e30f) ground = std::max(ground, h);
      }
    places.push_back(Vector3(x, ground + 2.5f, z));
  }
  camera->localTranslate = places.front();
  camera->AttachController(make_path("flight", places, camera->localRotate, SCENE_SECONDS, Controller::RT_CLAMP));
  root->AddChild(camera);
  return root;
}

}  // namespace detail_scene
