#include "tools/make_scene/default_scene.hpp"

#include <cmath>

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
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"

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

// A camera node at `eye` looking at `target`, its up side towards +y. A free camera looks
// along its node's -z axis with the node's y axis up.
SmartPointer<CameraNode> make_camera(const char* name, const Vector3& eye, const Vector3& target) {
  auto* camera = new Camera;
  camera->SetName(name);
  constexpr float FIELD_OF_VIEW = 50.0f;
  camera->SetFieldOfView(FIELD_OF_VIEW);
  camera->SetFrustum(FIELD_OF_VIEW, 4.0f / 3.0f, 0.5f, 100.0f);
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

}  // namespace

SmartPointer<Node> build(const char* image_file) {
  SmartPointer<Node> root(new Node);
  root->SetName("default scene");

  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->writable = true;
  depth->compareFunction = AlphaState::CF_LEQUAL;
  root->PutRenderState(depth);

  auto* sun = new DirectionalLight;
  sun->SetName("sun");
  sun->direction = Vector3(-0.5f, -1.0f, -0.35f);
  sun->direction.Normalize();
  sun->diffuse = ColorRGB(1.0f, 0.97f, 0.9f);
  sun->specular = ColorRGB(0.6f, 0.6f, 0.6f);
  auto* sky = new AmbientLight;
  sky->SetName("sky");
  sky->ambient = ColorRGB(0.22f, 0.22f, 0.28f);
  auto* lights = new LightState;
  lights->AttachLight(sun);
  lights->AttachLight(sky);
  root->PutRenderState(lights);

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

  root->AddChild(make_camera(FRONT_CAMERA_NAME, {0.0f, 4.6f, 5.4f}, {0.0f, 1.5f, 0.0f}));
  root->AddChild(make_camera(HIGH_CAMERA_NAME, {4.8f, 5.6f, -2.4f}, {0.0f, 1.5f, 0.0f}));
  return root;
}

bool save(Node* root, const char* path) {
  Stream stream;
  return root && stream.Insert(root) && stream.SaveFile(path);
}

}  // namespace default_scene
